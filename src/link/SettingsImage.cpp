// Field-by-field layouts of the instrument's settings blocks.
#include "link/SettingsImage.h"

#include <algorithm>

#include "link/Framing.h"

namespace lmr::link {
namespace {

using settings::MeasurementSettings;
using settings::TriggerSetting;

constexpr size_t kGeneralSize = 1280;
constexpr size_t kFramedTriggerBlockSize = 928;
constexpr size_t kTextTriggerBlockSize = 1024;
constexpr size_t kTransmitBlockSize = 1024;
constexpr size_t kTriggerSize = 128;
constexpr int kCellsPerFramedBlock = 512;
constexpr int kTextEntryCells = 128;
constexpr size_t kTextEntrySize = 512;

// Big-endian stores into a block that starts as all filler.
class Out {
public:
  explicit Out(size_t n) : bytes(n, 0xFF) {}
  void U8(size_t at, uint32_t v) { bytes[at] = static_cast<uint8_t>(v); }
  void U16(size_t at, uint32_t v) {
    U8(at, v >> 8);
    U8(at + 1, v);
  }
  void U32(size_t at, uint32_t v) {
    U16(at, v >> 16);
    U16(at + 2, v);
  }
  template <size_t N>
  void Bytes(size_t at, const std::array<uint8_t, N>& a) {
    std::copy(a.begin(), a.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  std::vector<uint8_t> bytes;
};

// Big-endian loads from a received block.
struct In {
  std::span<const uint8_t> d;
  uint8_t U8(size_t at) const { return d[at]; }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(d[at] << 8 | d[at + 1]); }
  uint32_t U32(size_t at) const { return uint32_t{U16(at)} << 16 | U16(at + 2); }
  int16_t S16(size_t at) const { return static_cast<int16_t>(U16(at)); }
  int32_t S32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  template <size_t N>
  void Bytes(size_t at, std::array<uint8_t, N>& a) const {
    std::copy_n(d.begin() + static_cast<std::ptrdiff_t>(at), N, a.begin());
  }
};

void PutCells(Out& o, size_t at, const std::array<settings::DataCell, settings::kPatternCells>& c) {
  for (size_t i = 0; i < c.size(); ++i) {
    o.U8(at + 2 * i, c[i].code);
    o.U8(at + 2 * i + 1, c[i].operand);
  }
}

void GetCells(const In& in, size_t at, std::array<settings::DataCell, settings::kPatternCells>& c) {
  for (size_t i = 0; i < c.size(); ++i) c[i] = {in.U8(at + 2 * i), in.U8(at + 2 * i + 1)};
}

// The pattern, masks, ranges and history fields, which both trigger layouts
// carry in the same order from `at`.
void PutTriggerTail(Out& o, size_t at, const TriggerSetting& t) {
  PutCells(o, at, t.pattern);
  for (size_t i = 0; i < 4; ++i) {
    o.U8(at + 32 + 2 * i, t.masks[i].mustBeOne);
    o.U8(at + 33 + 2 * i, t.masks[i].mustBeZero);
    o.U8(at + 40 + 4 * i, t.ranges[i].lowOn);
    o.U8(at + 41 + 4 * i, t.ranges[i].low);
    o.U8(at + 42 + 4 * i, t.ranges[i].highOn);
    o.U8(at + 43 + 4 * i, t.ranges[i].high);
  }
  o.U8(at + 56, t.historyEnabled);
  o.U8(at + 57, static_cast<uint32_t>(t.historyNumber));
  o.U8(at + 58, t.historyExtra);
}

void GetTriggerTail(const In& in, size_t at, TriggerSetting& t) {
  GetCells(in, at, t.pattern);
  for (size_t i = 0; i < 4; ++i) {
    t.masks[i] = {in.U8(at + 32 + 2 * i), in.U8(at + 33 + 2 * i)};
    t.ranges[i] = {in.U8(at + 40 + 4 * i), in.U8(at + 41 + 4 * i), in.U8(at + 42 + 4 * i),
                   in.U8(at + 43 + 4 * i)};
  }
  t.historyEnabled = in.U8(at + 56);
  t.historyNumber = in.U8(at + 57);
  t.historyExtra = in.U8(at + 58);
}

void PutFramedTrigger(Out& o, size_t at, const TriggerSetting& t) {
  o.U8(at, t.enabled);
  o.U8(at + 1, t.condition);
  o.Bytes(at + 2, t.spare1);
  o.Bytes(at + 4, t.lineConditions);
  o.Bytes(at + 14, t.spare2);
  o.U8(at + 18, t.action);
  o.U8(at + 19, t.errorMask);
  o.U32(at + 20, static_cast<uint32_t>(t.conditionValue));
  o.U16(at + 24, static_cast<uint16_t>(t.actionValue1));
  o.U16(at + 26, static_cast<uint16_t>(t.actionValue2));
  o.U16(at + 28, static_cast<uint16_t>(t.actionValue3));
  o.U8(at + 30, t.txNumber);
  o.U8(at + 31, t.matchLines);
  PutTriggerTail(o, at + 32, t);
}

void GetFramedTrigger(const In& in, size_t at, TriggerSetting& t) {
  t.enabled = in.U8(at);
  t.condition = in.U8(at + 1);
  in.Bytes(at + 2, t.spare1);
  in.Bytes(at + 4, t.lineConditions);
  in.Bytes(at + 14, t.spare2);
  t.action = in.U8(at + 18);
  t.errorMask = in.U8(at + 19);
  t.conditionValue = in.S32(at + 20);
  t.actionValue1 = in.S16(at + 24);
  t.actionValue2 = in.S16(at + 26);
  t.actionValue3 = in.S16(at + 28);
  t.txNumber = in.U8(at + 30);
  t.matchLines = in.U8(at + 31);
  GetTriggerTail(in, at + 32, t);
}

// The QM-10A watches six lines for edges: one rising and one falling bit each.
void PutTextTrigger(Out& o, size_t at, const TriggerSetting& t) {
  const settings::EdgeMasks edges = settings::EdgeMasksOf(t);
  o.U8(at, t.enabled);
  o.U8(at + 1, t.condition);
  o.U16(at + 2, edges.rising);
  o.U16(at + 4, edges.falling);
  o.U8(at + 6, t.action);
  o.U8(at + 7, t.errorMask);
  o.U32(at + 8, static_cast<uint32_t>(t.conditionValue));
  o.U16(at + 12, static_cast<uint16_t>(t.actionValue1));
  o.U16(at + 14, static_cast<uint16_t>(t.actionValue2));
  o.U8(at + 16, t.txNumber);
  o.U8(at + 17, t.matchLines);
  PutTriggerTail(o, at + 18, t);
}

void GetTextTrigger(const In& in, size_t at, TriggerSetting& t) {
  t.enabled = in.U8(at);
  t.condition = in.U8(at + 1);
  settings::SetEdgeLineConditions(t, {in.U16(at + 2), in.U16(at + 4)});
  t.action = in.U8(at + 6);
  t.errorMask = in.U8(at + 7);
  t.conditionValue = in.S32(at + 8);
  t.actionValue1 = in.S16(at + 12);
  t.actionValue2 = in.S16(at + 14);
  t.actionValue3 = 100;
  t.txNumber = in.U8(at + 16);
  t.matchLines = in.U8(at + 17);
  GetTriggerTail(in, at + 18, t);
}

void PutFrameCodes(Out& o, size_t at, const MeasurementSettings& s) {
  for (size_t i = 0; i < s.frameCodes.size(); ++i) {
    o.U8(at + 3 * i, s.frameCodes[i].present);
    o.U8(at + 3 * i + 1, s.frameCodes[i].code);
    o.U8(at + 3 * i + 2, s.frameCodes[i].spare);
  }
}

void GetFrameCodes(const In& in, size_t at, MeasurementSettings& s) {
  for (size_t i = 0; i < s.frameCodes.size(); ++i)
    s.frameCodes[i] = {in.U8(at + 3 * i), in.U8(at + 3 * i + 1), in.U8(at + 3 * i + 2)};
}

void PutTimersCounters(Out& o, size_t timersAt, size_t countersAt, const MeasurementSettings& s) {
  for (size_t k = 0; k < 4; ++k) {
    const auto& t = s.timers[k];
    o.U32(timersAt + 8 * k, static_cast<uint32_t>(t.setValue));
    o.U8(timersAt + 8 * k + 4, static_cast<uint16_t>(t.unit));
    o.U8(timersAt + 8 * k + 5, static_cast<uint16_t>(t.autoStart));
    const auto& c = s.counters[k];
    o.U32(countersAt + 8 * k, static_cast<uint32_t>(c.setValue));
    o.U8(countersAt + 8 * k + 4, static_cast<uint16_t>(c.resetAtStart));
  }
}

void GetTimersCounters(const In& in, size_t timersAt, size_t countersAt, MeasurementSettings& s) {
  for (size_t k = 0; k < 4; ++k) {
    auto& t = s.timers[k];
    t.setValue = in.S32(timersAt + 8 * k);
    t.unit = in.U8(timersAt + 8 * k + 4);
    // One byte on the instrument, sign-extended: 0xFF is -1.
    t.autoStart = static_cast<int8_t>(in.U8(timersAt + 8 * k + 5));
    auto& c = s.counters[k];
    c.setValue = in.S32(countersAt + 8 * k);
    c.resetAtStart = static_cast<int8_t>(in.U8(countersAt + 8 * k + 4));
  }
}

std::vector<uint8_t> FramedGeneral(const MeasurementSettings& s) {
  Out o(kGeneralSize);
  o.U16(0, static_cast<uint32_t>(s.model));
  o.U8(8, static_cast<uint32_t>(s.variant));
  o.U8(9, static_cast<uint32_t>(s.protocol));
  o.U8(16, static_cast<uint32_t>(s.lineInterface));
  o.U8(17, static_cast<uint32_t>(s.operatingMode));
  o.U32(18, static_cast<uint32_t>(s.baudRate));
  o.U16(22, s.charFormat);
  o.U16(24, s.lineOptions);
  o.U8(26, s.ttlLevel);
  o.U16(27, s.spiOptions);
  o.U16(29, s.i2cOptions);
  o.U16(31, s.modbusOptions);
  o.U16(33, s.i2cAddress);
  o.U8(35, static_cast<uint32_t>(s.outputType));
  o.U8(36, static_cast<uint32_t>(s.simulationRole));
  o.U8(64, static_cast<uint32_t>(s.idleDisplay));
  o.U8(65, static_cast<uint32_t>(s.timeStampDisplay));
  o.U8(66, s.lineCorrelation);
  o.U8(67, s.lineDrawStyle);
  o.U8(68, static_cast<uint32_t>(s.displayMode));
  o.U8(69, static_cast<uint32_t>(s.keyMode));
  o.U8(74, static_cast<uint32_t>(s.charSize));
  o.U8(75, s.backlightOff);
  o.U8(76, static_cast<uint32_t>(s.backlightDim));
  // Byte 77 is the instrument's own backlight level: never sent, stays filler.
  o.U8(78, static_cast<uint32_t>(s.signalNameStyle));
  o.U8(79, static_cast<uint32_t>(s.touchBuzzer));
  o.U32(80, static_cast<uint32_t>(s.frameGapTime));
  PutFrameCodes(o, 84, s);
  o.U32(96, s.displayLines);
  o.U8(101, static_cast<uint32_t>(s.idleDisplayKind));
  PutTimersCounters(o, 128, 160, s);
  for (size_t k = 0; k < 6; ++k) PutFramedTrigger(o, 256 + kTriggerSize * k, s.triggers[k]);
  return o.bytes;
}

void ApplyFramedGeneral(const In& in, MeasurementSettings& s) {
  s.model = in.U16(0);
  s.variant = in.U8(8);
  s.protocol = in.U8(9);
  s.lineInterface = in.U8(16);
  s.operatingMode = in.U8(17);
  s.baudRate = in.S32(18);
  s.charFormat = in.U16(22);
  s.lineOptions = in.U16(24);
  s.ttlLevel = in.U8(26);
  s.spiOptions = in.U16(27);
  s.i2cOptions = in.U16(29);
  s.modbusOptions = in.U16(31);
  s.i2cAddress = in.U16(33);
  s.outputType = in.U8(35);
  s.simulationRole = in.U8(36);
  s.idleDisplay = in.U8(64);
  s.timeStampDisplay = in.U8(65);
  s.lineCorrelation = in.U8(66);
  s.lineDrawStyle = in.U8(67);
  s.displayMode = in.U8(68);
  s.keyMode = in.U8(69);
  s.charSize = in.U8(74);
  s.backlightOff = in.U8(75);
  s.backlightDim = in.U8(76);
  s.backlightLevel = in.U8(77);
  s.signalNameStyle = in.U8(78);
  s.touchBuzzer = in.U8(79);
  s.frameGapTime = in.S32(80);
  GetFrameCodes(in, 84, s);
  s.displayLines = in.U32(96);
  s.idleDisplayKind = in.U8(101);
  GetTimersCounters(in, 128, 160, s);
  for (size_t k = 0; k < 6; ++k) GetFramedTrigger(in, 256 + kTriggerSize * k, s.triggers[k]);
}

std::vector<uint8_t> FramedTriggers(const MeasurementSettings& s) {
  Out o(kFramedTriggerBlockSize);
  PutFramedTrigger(o, 0, s.triggers[6]);
  PutFramedTrigger(o, kTriggerSize, s.triggers[7]);
  o.U8(256, s.laEnabled);
  o.U8(257, s.laSpare);
  o.U32(258, static_cast<uint32_t>(s.laSampleRate));
  o.U16(262, static_cast<uint16_t>(s.laRange));
  o.U16(264, static_cast<uint16_t>(s.laTriggerSource));
  o.U32(266, static_cast<uint32_t>(s.laTriggerCount));
  o.Bytes(270, s.laLineConditions);
  return o.bytes;
}

void ApplyFramedTriggers(const In& in, MeasurementSettings& s) {
  GetFramedTrigger(in, 0, s.triggers[6]);
  GetFramedTrigger(in, kTriggerSize, s.triggers[7]);
  s.laEnabled = in.U8(256);
  s.laSpare = in.U8(257);
  s.laSampleRate = in.S32(258);
  s.laRange = in.S16(262);
  s.laTriggerSource = in.S16(264);
  s.laTriggerCount = in.S32(266);
  in.Bytes(270, s.laLineConditions);
}

std::vector<uint8_t> FramedEntries(const MeasurementSettings& s) {
  Out o(kTransmitBlockSize);
  for (size_t k = 0; k < s.txEntries.size(); ++k) {
    const auto& e = s.txEntries[k];
    o.U16(16 * k, static_cast<uint16_t>(e.start));
    o.U16(16 * k + 2, static_cast<uint16_t>(e.count));
    o.Bytes(16 * k + 4, e.options);
  }
  return o.bytes;
}

void ApplyFramedEntries(const In& in, MeasurementSettings& s) {
  for (size_t k = 0; k < s.txEntries.size(); ++k) {
    auto& e = s.txEntries[k];
    e.start = in.S16(16 * k);
    e.count = in.S16(16 * k + 2);
    in.Bytes(16 * k + 4, e.options);
  }
}

std::vector<uint8_t> FramedCells(int block, const MeasurementSettings& s) {
  Out o(kTransmitBlockSize);
  for (int i = 0; i < kCellsPerFramedBlock; ++i) {
    const auto& c = s.txCells[static_cast<size_t>(block * kCellsPerFramedBlock + i)];
    o.U8(2 * static_cast<size_t>(i), c.code);
    o.U8(2 * static_cast<size_t>(i) + 1, c.operand);
  }
  return o.bytes;
}

void ApplyFramedCells(const In& in, int block, MeasurementSettings& s) {
  for (int i = 0; i < kCellsPerFramedBlock; ++i)
    s.txCells[static_cast<size_t>(block * kCellsPerFramedBlock + i)] = {
        in.U8(2 * static_cast<size_t>(i)), in.U8(2 * static_cast<size_t>(i) + 1)};
}

std::vector<uint8_t> TextGeneral(const MeasurementSettings& s) {
  Out o(kGeneralSize);
  const uint32_t lineCode =
      (s.lineInterface == settings::kRs232c ? 1u : 3u) + (s.operatingMode == 1 ? 0u : 1u);
  o.U16(16, lineCode);
  o.U32(18, static_cast<uint32_t>(s.baudRate));
  o.U16(22, s.charFormat & 0xFu);
  o.U16(24, (s.charFormat >> 4) & 0x3u);
  o.U32(26, (s.charFormat >> 6) & 0x7u);
  o.U32(30, s.lineOptions);
  o.U8(48, static_cast<uint32_t>(s.idleDisplay));
  o.U8(49, static_cast<uint32_t>(s.timeStampDisplay));
  o.U8(50, s.lineCorrelation);
  o.U8(51, s.lineDrawStyle);
  o.U8(52, static_cast<uint32_t>(s.displayMode));
  o.U8(53, static_cast<uint32_t>(s.keyMode));
  o.U8(58, static_cast<uint32_t>(s.charSize));
  o.U8(59, s.backlightOff);
  o.U32(64, static_cast<uint32_t>(s.frameGapTime));
  PutFrameCodes(o, 68, s);
  PutTimersCounters(o, 96, 128, s);
  for (size_t k = 0; k < 6; ++k) PutTextTrigger(o, 256 + kTriggerSize * k, s.triggers[k]);
  return o.bytes;
}

void ApplyTextGeneral(const In& in, MeasurementSettings& s) {
  // What the QM-10A cannot hold is fixed first.
  s.model = settings::kModel10A;
  s.variant = 1;
  s.protocol = settings::kAsync;
  switch (in.U16(16)) {
    case 2:
      s.lineInterface = settings::kRs232c;
      s.operatingMode = 2;
      break;
    case 3:
      s.lineInterface = settings::kRs422;
      s.operatingMode = 1;
      break;
    case 4:
      s.lineInterface = settings::kRs422;
      s.operatingMode = 2;
      break;
    default:
      s.lineInterface = settings::kRs232c;
      s.operatingMode = 1;
      break;
  }
  const uint32_t data = in.U16(22) & 0xFu;
  const uint32_t stop = in.U16(24) & 0x3u;
  const uint32_t parity = in.U32(26) & 0x7u;
  s.charFormat =
      static_cast<uint16_t>((s.charFormat & 0xF000u) | data | stop << 4 | parity << 6 | 1u << 9);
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

  s.baudRate = in.S32(18);
  s.lineOptions = static_cast<uint16_t>(in.U32(30));
  s.idleDisplay = in.U8(48);
  s.timeStampDisplay = in.U8(49);
  s.lineCorrelation = in.U8(50);
  s.lineDrawStyle = in.U8(51);
  s.displayMode = in.U8(52);
  s.keyMode = in.U8(53);
  s.charSize = in.U8(58);
  s.backlightOff = in.U8(59);
  s.frameGapTime = in.S32(64);
  GetFrameCodes(in, 68, s);
  GetTimersCounters(in, 96, 128, s);
  for (size_t k = 0; k < 6; ++k) GetTextTrigger(in, 256 + kTriggerSize * k, s.triggers[k]);
}

std::vector<uint8_t> TextTriggers(const MeasurementSettings& s) {
  Out o(kTextTriggerBlockSize);
  PutTextTrigger(o, 0, s.triggers[6]);
  PutTextTrigger(o, kTriggerSize, s.triggers[7]);
  return o.bytes;
}

void ApplyTextTriggers(const In& in, MeasurementSettings& s) {
  GetTextTrigger(in, 0, s.triggers[6]);
  GetTextTrigger(in, kTriggerSize, s.triggers[7]);
}

// Text transmit block j carries entries 2j and 2j+1 (counted from 0), each
// with at most 128 of its cells.
std::vector<uint8_t> TextEntries(int block, const MeasurementSettings& s) {
  Out o(kTransmitBlockSize);
  for (int half = 0; half < 2; ++half) {
    const auto& e = s.txEntries[static_cast<size_t>(2 * block + half)];
    const size_t at = kTextEntrySize * static_cast<size_t>(half);
    o.U32(at, static_cast<uint32_t>(int32_t{e.count}));
    for (int i = 0; i < kTextEntryCells; ++i) {
      settings::DataCell c{};
      const int cell = e.start + i;
      if (i < e.count && cell >= 0 && cell < settings::kTxCellCount)
        c = s.txCells[static_cast<size_t>(cell)];
      o.U8(at + 128 + 2 * static_cast<size_t>(i), c.code);
      o.U8(at + 129 + 2 * static_cast<size_t>(i), c.operand);
    }
  }
  return o.bytes;
}

// Entries are packed again as they are read: each starts where the one
// before it ended, whatever its start was on the instrument.
void ApplyTextEntries(const In& in, int block, MeasurementSettings& s) {
  for (int half = 0; half < 2; ++half) {
    const int k = 2 * block + half;
    auto& e = s.txEntries[static_cast<size_t>(k)];
    const size_t at = kTextEntrySize * static_cast<size_t>(half);
    int32_t start = 0;
    if (k > 0) {
      const auto& prev = s.txEntries[static_cast<size_t>(k - 1)];
      start = int32_t{prev.start} + prev.count;
    }
    const int32_t count = in.S32(at);
    e.start = static_cast<int16_t>(start);
    e.count = static_cast<int16_t>(count);
    const int32_t carried = std::clamp(count, 0, kTextEntryCells);
    for (int i = 0; i < carried; ++i) {
      const int32_t cell = start + i;
      if (cell < 0 || cell >= settings::kTxCellCount) break;
      s.txCells[static_cast<size_t>(cell)] = {in.U8(at + 128 + 2 * static_cast<size_t>(i)),
                                              in.U8(at + 129 + 2 * static_cast<size_t>(i))};
    }
  }
}

// Index of a transmit block for the variant, or -1.
int TransmitBlockIndex(ImageVariant variant, uint32_t address) {
  const uint32_t first = variant == ImageVariant::Text ? kImageTransmit : kImageTransmit + 0x400;
  const uint32_t last =
      variant == ImageVariant::Text ? kImageLastTextBlock : kImageLastFramedBlock;
  if (address < first || address > last || (address - first) % kImageBlockStep != 0) return -1;
  return static_cast<int>((address - first) / kImageBlockStep);
}

}  // namespace

size_t ImageBlockSize(ImageVariant variant, uint32_t address) {
  if (address == kImageGeneral) return kGeneralSize;
  if (address == kImageTriggers)
    return variant == ImageVariant::Text ? kTextTriggerBlockSize : kFramedTriggerBlockSize;
  if (variant == ImageVariant::Framed && address == kImageTransmit) return kTransmitBlockSize;
  return TransmitBlockIndex(variant, address) >= 0 ? kTransmitBlockSize : 0;
}

std::vector<uint8_t> ImageBlockData(ImageVariant variant, uint32_t address,
                                    const MeasurementSettings& s) {
  const bool text = variant == ImageVariant::Text;
  if (address == kImageGeneral) return text ? TextGeneral(s) : FramedGeneral(s);
  if (address == kImageTriggers) return text ? TextTriggers(s) : FramedTriggers(s);
  if (!text && address == kImageTransmit) return FramedEntries(s);
  const int block = TransmitBlockIndex(variant, address);
  if (block < 0) return {};
  return text ? TextEntries(block, s) : FramedCells(block, s);
}

std::string ImageAddressText(ImageVariant variant, uint32_t address) {
  std::string digits = FormatHex32(address);
  return variant == ImageVariant::Text ? digits.substr(4) : digits;
}

std::string BuildImageBlock(ImageVariant variant, uint32_t address, const MeasurementSettings& s) {
  return "SWE" + ImageAddressText(variant, address) + HexText(ImageBlockData(variant, address, s));
}

bool ApplyImageBlock(ImageVariant variant, uint32_t address, std::span<const uint8_t> data,
                     MeasurementSettings& s) {
  const size_t size = ImageBlockSize(variant, address);
  if (size == 0) return true;
  if (data.size() < size) return false;
  const In in{data};
  const bool text = variant == ImageVariant::Text;
  if (address == kImageGeneral) {
    text ? ApplyTextGeneral(in, s) : ApplyFramedGeneral(in, s);
  } else if (address == kImageTriggers) {
    text ? ApplyTextTriggers(in, s) : ApplyFramedTriggers(in, s);
  } else if (!text && address == kImageTransmit) {
    ApplyFramedEntries(in, s);
  } else {
    const int block = TransmitBlockIndex(variant, address);
    text ? ApplyTextEntries(in, block, s) : ApplyFramedCells(in, block, s);
  }
  return true;
}

std::vector<uint32_t> ImageWriteOrder(ImageVariant variant) {
  std::vector<uint32_t> out{kImageGeneral, kImageTriggers};
  const uint32_t last =
      variant == ImageVariant::Text ? kImageLastTextBlock : kImageLastFramedBlock;
  for (uint32_t a = kImageTransmit; a <= last; a += kImageBlockStep) out.push_back(a);
  return out;
}

std::vector<uint32_t> ImageReadOrder(ImageVariant variant) {
  auto out = ImageWriteOrder(variant);
  if (variant == ImageVariant::Framed) out.push_back(kImageFramedExtraPage);
  return out;
}

}  // namespace lmr::link
