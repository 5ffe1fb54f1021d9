// Where each field of the instrument's settings blocks lies: one visit per
// block layout, which the writer and the reader both follow.
#include "link/SettingsImage.h"

#include <algorithm>
#include <bit>

#include "link/Framing.h"
#include "platform/ByteLayout.h"

namespace lmr::link {
namespace {

using settings::MeasurementSettings;
using settings::TriggerSetting;

constexpr size_t kGeneralSize = 1280;
constexpr size_t kFramedTriggerBlockSize = 928;
constexpr size_t kTextTriggerBlockSize = 1024;
constexpr size_t kTransmitBlockSize = 1024;
// Each trigger takes 128 bytes in both layouts: six lie in the general block at 256..1023 and two
// in the trigger block at 0..255.
constexpr size_t kTriggerSize = 128;
// 512 two-byte cells fill exactly one 1024-byte transmit block.
constexpr int kCellsPerFramedBlock = 512;
constexpr int kTextEntryCells = 128;
// A text block holds two entries of 512 bytes each: a 4-byte count, then up to 128 two-byte cells
// from offset 128 of the entry.
constexpr size_t kTextEntrySize = 512;

// The instrument stores its settings big-endian.
using Writer = platform::LayoutWriter<std::endian::big>;
using Reader = platform::LayoutReader<std::endian::big>;

template <class V, class Cell>
void VisitCell(V& v, size_t at, Cell& c) {
  // One template serves both directions: a writer stores these fields into the block, and a reader
  // fills them from it.
  v.U8(at, c.code);
  v.U8(at + 1, c.operand);
}

// The pattern, masks, ranges and history fields, which both trigger layouts
// carry in the same order from `at`.
template <class V, class T>
void VisitTriggerTail(V& v, size_t at, T& t) {
  // The pattern cells are 2 bytes each from `at`; the masks begin at `at` + 32.
  for (size_t i = 0; i < t.pattern.size(); ++i) VisitCell(v, at + 2 * i, t.pattern[i]);
  for (size_t i = 0; i < 4; ++i) {
    // For each of the four indices, a mask pair takes 2 bytes (32..39) and a range takes 4 bytes
    // (40..55), which leaves 56..58 for the history bytes.
    v.U8(at + 32 + 2 * i, t.masks[i].mustBeOne);
    v.U8(at + 33 + 2 * i, t.masks[i].mustBeZero);
    v.U8(at + 40 + 4 * i, t.ranges[i].lowOn);
    v.U8(at + 41 + 4 * i, t.ranges[i].low);
    v.U8(at + 42 + 4 * i, t.ranges[i].highOn);
    v.U8(at + 43 + 4 * i, t.ranges[i].high);
  }
  v.U8(at + 56, t.historyEnabled);
  v.U8(at + 57, t.historyNumber);
  v.U8(at + 58, t.historyExtra);
}

template <class V, class T>
void VisitFramedTrigger(V& v, size_t at, T& t) {
  v.U8(at, t.enabled);
  v.U8(at + 1, t.condition);
  v.Bytes(at + 2, t.spare1);
  v.Bytes(at + 4, t.lineConditions);
  v.Bytes(at + 14, t.spare2);
  v.U8(at + 18, t.action);
  v.U8(at + 19, t.errorMask);
  v.U32(at + 20, t.conditionValue);
  v.U16(at + 24, t.actionValue1);
  v.U16(at + 26, t.actionValue2);
  v.U16(at + 28, t.actionValue3);
  v.U8(at + 30, t.txNumber);
  v.U8(at + 31, t.matchLines);
  // The tail starts at 32 here, against 18 in the text layout.
  VisitTriggerTail(v, at + 32, t);
}

// The QM-10A watches six lines for edges: one rising and one falling bit
// each. It has no third action value; a read trigger gets the default.
template <class V, class T>
void VisitTextTrigger(V& v, size_t at, T& t) {
  settings::EdgeMasks edges = V::kReads ? settings::EdgeMasks{} : settings::EdgeMasksOf(t);
  v.U8(at, t.enabled);
  v.U8(at + 1, t.condition);
  v.U16(at + 2, edges.rising);
  v.U16(at + 4, edges.falling);
  if constexpr (V::kReads) settings::SetEdgeLineConditions(t, edges);
  v.U8(at + 6, t.action);
  v.U8(at + 7, t.errorMask);
  v.U32(at + 8, t.conditionValue);
  v.U16(at + 12, t.actionValue1);
  v.U16(at + 14, t.actionValue2);
  // The text layout has no third action value, so a reader sets 100 and a writer sends nothing for
  // it.
  if constexpr (V::kReads) t.actionValue3 = 100;
  v.U8(at + 16, t.txNumber);
  v.U8(at + 17, t.matchLines);
  VisitTriggerTail(v, at + 18, t);
}

template <class V, class S>
void VisitFrameCodes(V& v, size_t at, S& s) {
  for (size_t i = 0; i < s.frameCodes.size(); ++i) {
    // Each frame code takes 3 bytes: present, code, spare.
    v.U8(at + 3 * i, s.frameCodes[i].present);
    v.U8(at + 3 * i + 1, s.frameCodes[i].code);
    v.U8(at + 3 * i + 2, s.frameCodes[i].spare);
  }
}

// The start flags are one byte on the instrument, sign-extended: 0xFF is -1.
template <class V, class S>
void VisitTimersCounters(V& v, size_t timersAt, size_t countersAt, S& s) {
  for (size_t k = 0; k < 4; ++k) {
    auto& t = s.timers[k];
    // Timer k takes 8 bytes (value, unit, autoStart at +5); counter k takes value and resetAtStart
    // at +4.
    v.U32(timersAt + 8 * k, t.setValue);
    v.U8(timersAt + 8 * k + 4, t.unit);
    v.S8(timersAt + 8 * k + 5, t.autoStart);
    auto& c = s.counters[k];
    v.U32(countersAt + 8 * k, c.setValue);
    v.S8(countersAt + 8 * k + 4, c.resetAtStart);
  }
}

template <class V, class S>
void VisitFramedGeneral(V& v, S& s) {
  // Offsets skipped here keep their 0xFF filler when the block is written.
  v.U16(0, s.model);
  v.U8(8, s.variant);
  v.U8(9, s.protocol);
  v.U8(16, s.lineInterface);
  v.U8(17, s.operatingMode);
  v.U32(18, s.baudRate);
  v.U16(22, s.charFormat);
  v.U16(24, s.lineOptions);
  v.U8(26, s.ttlLevel);
  v.U16(27, s.spiOptions);
  v.U16(29, s.i2cOptions);
  v.U16(31, s.modbusOptions);
  v.U16(33, s.i2cAddress);
  v.U8(35, s.outputType);
  v.U8(36, s.simulationRole);
  v.U8(64, s.idleDisplay);
  v.U8(65, s.timeStampDisplay);
  v.U8(66, s.lineCorrelation);
  v.U8(67, s.lineDrawStyle);
  v.U8(68, s.displayMode);
  v.U8(69, s.keyMode);
  v.U8(74, s.charSize);
  v.U8(75, s.backlightOff);
  v.U8(76, s.backlightDim);
  // The instrument's own backlight level: read, never sent (stays filler).
  v.Incoming8(77, s.backlightLevel);
  v.U8(78, s.signalNameStyle);
  v.U8(79, s.touchBuzzer);
  v.U32(80, s.frameGapTime);
  VisitFrameCodes(v, 84, s);
  v.U32(96, s.displayLines);
  v.U8(101, s.idleDisplayKind);
  VisitTimersCounters(v, 128, 160, s);
  // The six triggers fill 256..1023, the end of the general fields.
  for (size_t k = 0; k < 6; ++k) VisitFramedTrigger(v, 256 + kTriggerSize * k, s.triggers[k]);
}

template <class V, class S>
void VisitFramedTriggers(V& v, S& s) {
  VisitFramedTrigger(v, 0, s.triggers[6]);
  VisitFramedTrigger(v, kTriggerSize, s.triggers[7]);
  // The logic-analyzer settings follow the two triggers from offset 256.
  v.U8(256, s.laEnabled);
  v.U8(257, s.laSpare);
  v.U32(258, s.laSampleRate);
  v.U16(262, s.laRange);
  v.U16(264, s.laTriggerSource);
  v.U32(266, s.laTriggerCount);
  v.Bytes(270, s.laLineConditions);
}

template <class V, class S>
void VisitFramedEntries(V& v, S& s) {
  for (size_t k = 0; k < s.txEntries.size(); ++k) {
    auto& e = s.txEntries[k];
    // Each entry takes 16 bytes: start, count, then its option bytes from +4.
    v.U16(16 * k, e.start);
    v.U16(16 * k + 2, e.count);
    v.Bytes(16 * k + 4, e.options);
  }
}

template <class V, class S>
void VisitFramedCells(V& v, int block, S& s) {
  // Block b covers cells b*512 to b*512 + 511; block 1, for example, holds cells 512..1023.
  for (int i = 0; i < kCellsPerFramedBlock; ++i)
    VisitCell(v, 2 * static_cast<size_t>(i),
              s.txCells[static_cast<size_t>(block * kCellsPerFramedBlock + i)]);
}

// The QM-10A keeps the line as one code (1 RS232C monitor, 2 RS232C
// simulation, 3 RS422 monitor, 4 RS422 simulation) and the character format
// as three numbers; what it cannot hold is fixed when it is read.
template <class V, class S>
void VisitTextGeneral(V& v, S& s) {
  uint16_t lineCode = 0;
  // charFormat packs data bits in bits 0..3, stop in 4..5 and parity in 6..8. For example, 0x0048
  // splits into data 8, stop 0, parity 1.
  uint32_t data = s.charFormat & 0xFu;
  uint32_t stop = (s.charFormat >> 4) & 0x3u;
  uint32_t parity = (s.charFormat >> 6) & 0x7u;
  if constexpr (!V::kReads) {
    // RS232C gives base 1 and any other line gives 3; operatingMode 1 adds 0 and anything else
    // adds 1. RS422 in mode 2 therefore sends 4.
    lineCode = static_cast<uint16_t>((s.lineInterface == settings::kRs232c ? 1u : 3u) +
                                     (s.operatingMode == 1 ? 0u : 1u));
  }
  v.U16(16, lineCode);
  v.U32(18, s.baudRate);
  v.U16(22, data);
  v.U16(24, stop);
  v.U32(26, parity);
  if constexpr (V::kReads) {
    // Only 3 and 4 read as RS422 and only 2 and 4 as mode 2; any other code, 0 included, reads as
    // RS232C in mode 1.
    s.lineInterface = lineCode == 3 || lineCode == 4 ? settings::kRs422 : settings::kRs232c;
    s.operatingMode = lineCode == 2 || lineCode == 4 ? 2 : 1;
    // Bits 12..15 of the previous charFormat are kept, bits 0..8 are rebuilt from the three
    // numbers, bit 9 is set and bits 10..11 are cleared.
    s.charFormat = static_cast<uint16_t>((s.charFormat & 0xF000u) | (data & 0xFu) |
                                         (stop & 0x3u) << 4 | (parity & 0x7u) << 6 | 1u << 9);
  }
  // lineOptions takes 32 bits here, against 16 in the framed layout.
  v.U32(30, s.lineOptions);
  v.U8(48, s.idleDisplay);
  v.U8(49, s.timeStampDisplay);
  v.U8(50, s.lineCorrelation);
  v.U8(51, s.lineDrawStyle);
  v.U8(52, s.displayMode);
  v.U8(53, s.keyMode);
  v.U8(58, s.charSize);
  v.U8(59, s.backlightOff);
  v.U32(64, s.frameGapTime);
  VisitFrameCodes(v, 68, s);
  VisitTimersCounters(v, 96, 128, s);
  for (size_t k = 0; k < 6; ++k) VisitTextTrigger(v, 256 + kTriggerSize * k, s.triggers[k]);
}

template <class V, class S>
void VisitTextTriggers(V& v, S& s) {
  VisitTextTrigger(v, 0, s.triggers[6]);
  VisitTextTrigger(v, kTriggerSize, s.triggers[7]);
}

// Text transmit block j carries entries 2j and 2j+1 (counted from 0), each
// with its count and at most 128 of its cells. Entries are packed again as
// they are read: each starts where the one before it ended, whatever its
// start was on the instrument.
template <class V, class S>
void VisitTextEntries(V& v, int block, S& s) {
  for (int half = 0; half < 2; ++half) {
    const int k = 2 * block + half;
    auto& e = s.txEntries[static_cast<size_t>(k)];
    // The first entry of the block lies at offset 0 and the second at 512.
    const size_t at = kTextEntrySize * static_cast<size_t>(half);
    // A writer uses the entry's own start and count; a reader replaces both below.
    int32_t start = e.start;
    int32_t count = e.count;
    v.U32(at, count);
    if constexpr (V::kReads) {
      start = 0;
      if (k > 0) {
        const auto& prev = s.txEntries[static_cast<size_t>(k - 1)];
        // This needs entry k-1 to be applied already. For example, entry 0 with count 5 starts at
        // 0, so entry 1 starts at 5.
        start = int32_t{prev.start} + prev.count;
      }
      e.start = static_cast<int16_t>(start);
      e.count = static_cast<int16_t>(count);
    }
    for (int i = 0; i < kTextEntryCells; ++i) {
      const size_t cellAt = at + 128 + 2 * static_cast<size_t>(i);
      const int32_t cell = start + i;
      // A cell is held only within the entry's count and within 0..kTxCellCount-1, so a negative
      // start or an overlong count never indexes outside txCells.
      const bool held = i < count && cell >= 0 && cell < settings::kTxCellCount;
      if constexpr (V::kReads) {
        // The reader stops at the first cell it does not hold; the remaining cells of txCells keep
        // their values.
        if (!held) break;
        VisitCell(v, cellAt, s.txCells[static_cast<size_t>(cell)]);
      } else {
        // Cells past the entry are sent as zeros.
        settings::DataCell c = held ? s.txCells[static_cast<size_t>(cell)] : settings::DataCell{};
        VisitCell(v, cellAt, c);
      }
    }
  }
}

// Index of a transmit block for the variant, or -1.
int TransmitBlockIndex(ImageVariant variant, uint32_t address) {
  // Text transmit blocks begin at kImageTransmit. Framed cell blocks begin 0x400 later, because
  // the framed kImageTransmit holds the entry table.
  const uint32_t first = variant == ImageVariant::Text ? kImageTransmit : kImageTransmit + 0x400;
  const uint32_t last =
      variant == ImageVariant::Text ? kImageLastTextBlock : kImageLastFramedBlock;
  // Below the first block, past the last one, or off the kImageBlockStep grid gives -1; the first
  // block itself gives 0.
  if (address < first || address > last || (address - first) % kImageBlockStep != 0) return -1;
  return static_cast<int>((address - first) / kImageBlockStep);
}

// The layout of the block at `address`, visited by a reader or a writer.
template <class V, class S>
void Visit(ImageVariant variant, uint32_t address, V& v, S& s) {
  const bool text = variant == ImageVariant::Text;
  if (address == kImageGeneral) {
    text ? VisitTextGeneral(v, s) : VisitFramedGeneral(v, s);
  } else if (address == kImageTriggers) {
    text ? VisitTextTriggers(v, s) : VisitFramedTriggers(v, s);
  } else if (!text && address == kImageTransmit) {
    VisitFramedEntries(v, s);
  } else {
    // Callers reach this only when ImageBlockSize is nonzero, which for these addresses means
    // TransmitBlockIndex accepted them.
    const int block = TransmitBlockIndex(variant, address);
    text ? VisitTextEntries(v, block, s) : VisitFramedCells(v, block, s);
  }
}

// What the QM-10A cannot hold, fixed before its general block is read.
void FixTextOnly(MeasurementSettings& s) {
  // These fields have no place in the text layout, so they are fixed to these values for every
  // QM-10A read.
  s.model = settings::kModel10A;
  s.variant = 1;
  s.protocol = settings::kAsync;
  s.ttlLevel = 33;
  s.spiOptions &= static_cast<uint16_t>(~0x1Fu);
  s.i2cOptions &= static_cast<uint16_t>(~0x7u);
  s.modbusOptions &= static_cast<uint16_t>(~0x3u);
  s.i2cAddress = 0;
  s.signalNameStyle = 0;
  s.displayLines = 0x00005550;
  s.touchBuzzer = 0;
  s.laEnabled = 0;
  s.laSpare = 0;
  s.laSampleRate = 100000;
  s.laRange = 0;
  s.laTriggerSource = 0;
  s.laTriggerCount = 1;
  s.laLineConditions = {};
}

}  // namespace

// An address that no layout knows gives 0, which the functions below treat as no block.
size_t ImageBlockSize(ImageVariant variant, uint32_t address) {
  if (address == kImageGeneral) return kGeneralSize;
  if (address == kImageTriggers)
    return variant == ImageVariant::Text ? kTextTriggerBlockSize : kFramedTriggerBlockSize;
  if (variant == ImageVariant::Framed && address == kImageTransmit) return kTransmitBlockSize;
  return TransmitBlockIndex(variant, address) >= 0 ? kTransmitBlockSize : 0;
}

std::vector<uint8_t> ImageBlockData(ImageVariant variant, uint32_t address,
                                    const MeasurementSettings& s) {
  const size_t size = ImageBlockSize(variant, address);
  // An unknown address gives an empty vector.
  if (size == 0) return {};
  // A block starts as all filler.
  std::vector<uint8_t> bytes(size, 0xFF);
  Writer w{bytes};
  Visit(variant, address, w, s);
  return bytes;
}

std::string ImageAddressText(ImageVariant variant, uint32_t address) {
  std::string digits = FormatHex32(address);
  // The text dialect keeps the formatted address without its first four characters.
  return variant == ImageVariant::Text ? digits.substr(4) : digits;
}

std::string BuildImageBlock(ImageVariant variant, uint32_t address, const MeasurementSettings& s) {
  // The write command is "SWE", then the address text, then the whole block as hexadecimal text.
  return "SWE" + ImageAddressText(variant, address) + HexText(ImageBlockData(variant, address, s));
}

bool ApplyImageBlock(ImageVariant variant, uint32_t address, std::span<const uint8_t> data,
                     MeasurementSettings& s) {
  const size_t size = ImageBlockSize(variant, address);
  // An unknown address counts as nothing to apply and succeeds. Short data fails before anything
  // in `s` changes.
  if (size == 0) return true;
  if (data.size() < size) return false;
  Reader r{data};
  // The fixing comes first, so every field the text layout does carry is then overwritten by what
  // was read.
  if (variant == ImageVariant::Text && address == kImageGeneral) FixTextOnly(s);
  Visit(variant, address, r, s);
  return true;
}

std::vector<uint32_t> ImageWriteOrder(ImageVariant variant) {
  // General and trigger blocks come first, then each transmit block in kImageBlockStep steps. For
  // the framed variant this starts with the entry table at kImageTransmit.
  std::vector<uint32_t> out{kImageGeneral, kImageTriggers};
  const uint32_t last =
      variant == ImageVariant::Text ? kImageLastTextBlock : kImageLastFramedBlock;
  for (uint32_t a = kImageTransmit; a <= last; a += kImageBlockStep) out.push_back(a);
  return out;
}

std::vector<uint32_t> ImageReadOrder(ImageVariant variant) {
  auto out = ImageWriteOrder(variant);
  // The extra framed page is read after the written blocks but is never part of a write.
  if (variant == ImageVariant::Framed) out.push_back(kImageFramedExtraPage);
  return out;
}

}  // namespace lmr::link
