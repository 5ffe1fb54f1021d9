// Defaults, per-model rules and derived line tables of the measurement settings.
#include "settings/MeasurementSettings.h"

#include <algorithm>

namespace lmr::settings {

namespace {

bool IsKnownModel(int32_t model) {
  return model == kModel10A || model == kModel12A || model == kModel22A || model == kModel32A;
}

// Slot codes SD, RD, RS, ER, CS, DR, CD, CI packed into bits 0-15.
constexpr uint32_t PackSdToCi(const uint32_t (&codes)[8]) {
  // Each slot takes two bits at bit 2*slot, and codes are masked to their low two bits. For
  // example, {1,1,2,2,2,2,2,2} gives 0x1 + 0x4 + 0x20 + 0x80 + 0x200 + 0x800 + 0x2000 + 0x8000 =
  // 0xAAA5, which is kSlotsRs422.
  uint32_t field = 0;
  for (int slot = 0; slot < 8; ++slot) field |= (codes[slot] & 3u) << (2 * slot);
  return field;
}

constexpr uint32_t kSlotsAllLines = PackSdToCi({1, 1, 1, 1, 1, 1, 1, 1});
// Code 2 is the code Normalize gives lines the interface lacks, so RS-422 keeps only SD and RD at
// 1.
constexpr uint32_t kSlotsRs422 = PackSdToCi({1, 1, 2, 2, 2, 2, 2, 2});
constexpr uint32_t kSlotsTtl = PackSdToCi({1, 1, 1, 2, 1, 2, 2, 2});
// Only SD and CS are at 1 here. These are the slots BuildLineTable names SDA and SCL for I2C.
constexpr uint32_t kSlotsI2cTtl = PackSdToCi({1, 2, 2, 2, 1, 2, 2, 2});
constexpr uint32_t kLowSixteen = 0x0000FFFFu;

// The SD..CI slot codes of an interface for the serial protocols (ASYNC, MODBUS).
uint32_t SerialSlotsFor(int32_t lineInterface, uint32_t previous) {
  switch (lineInterface) {
    case kRs232c:
      return kSlotsAllLines;
    case kRs422:
      return kSlotsRs422;
    case kTtl:
      return kSlotsTtl;
    default:
      return previous & kLowSixteen;
  }
}

// Replaces slots SD..CI (bits 0-15) and keeps the upper half, where EX1..EX4 sit at bits 16-23.
uint32_t WithLowSlots(uint32_t field, uint32_t low) {
  return (field & ~kLowSixteen) | (low & kLowSixteen);
}

uint32_t WithSlots(uint32_t field, std::initializer_list<int> slots, uint32_t code) {
  for (int slot : slots) field = WithSlotCode(field, slot, code);
  return field;
}

// Pattern codes that a stored trigger pattern may start with.
bool IsKeptPatternCode(uint8_t code) {
  return code == 1 || code == 50 || code == 51 || code == 60 || code == 61;
}

bool IsZeroOrOne(int32_t v) { return v == 0 || v == 1; }

}  // namespace

// Any code other than the four known models gives "NON_MODEL".
std::string ModelName(int32_t model) {
  switch (model) {
    case kModel10A:
      return "QM-10A";
    case kModel12A:
      return "QM-12A";
    case kModel22A:
      return "QM-22A";
    case kModel32A:
      return "QM-32A";
    default:
      return "NON_MODEL";
  }
}

// An unknown model falls through to the QM-12A traits. Members not named in an initializer below
// take ModelTraits' own default values.
const ModelTraits& TraitsOf(int32_t model) {
  static constexpr int32_t kAsyncOnly[] = {kAsync};
  static constexpr int32_t kAsyncSpiI2c[] = {kAsync, kSpi, kI2c};
  static constexpr int32_t kAllOffered[] = {kAsync, kSpi, kI2c, kModbus};
  static constexpr int32_t kNoTtl[] = {kRs232c, kRs422};
  static constexpr int32_t kAllInterfaces[] = {kRs232c, kRs422, kTtl};
  // Unlike kAllParities, this list leaves out parity code 4. It is used only for the QM-10A.
  static constexpr int32_t kNoMp[] = {0, 2, 3};
  static constexpr int32_t kAllParities[] = {0, 2, 3, 4};

  static const ModelTraits k10A{.model = kModel10A,
                                .protocols = kAsyncOnly,
                                .lineInterfaces = kNoTtl,
                                .parities = kNoMp,
                                .maxArbitrarySpeed = 460800,
                                .maxListedAsyncSpeed = 460800,
                                .dataPlusIdle = false,
                                .frameGapUnitMicroseconds = 1000,
                                .frameGapLimit = 99999,
                                .logicAnalyzer = false,
                                .laMaxSampleRate = 0,
                                .externalLines = false,
                                .triggerLineConditions = 6,
                                .triggerLevelConditions = false,
                                .externalOutputAction = false,
                                .framedImage = false};
  static const ModelTraits k12A{.model = kModel12A,
                                .protocols = kAsyncOnly,
                                .lineInterfaces = kAllInterfaces,
                                .parities = kAllParities,
                                .simulationOnTtl = false};
  static const ModelTraits k22A{.model = kModel22A,
                                .protocols = kAsyncSpiI2c,
                                .lineInterfaces = kAllInterfaces,
                                .parities = kAllParities,
                                .maxArbitrarySpeed = 1024000,
                                .idleTenthMillisecond = true};
  static const ModelTraits k32A{.model = kModel32A,
                                .protocols = kAllOffered,
                                .lineInterfaces = kAllInterfaces,
                                .parities = kAllParities,
                                .maxArbitrarySpeed = 3150000,
                                .spiI2cOneMegabit = true,
                                .idleTenthMillisecond = true,
                                .laMaxSampleRate = 50000000};
  switch (model) {
    case kModel10A:
      return k10A;
    case kModel22A:
      return k22A;
    case kModel32A:
      return k32A;
    default:
      return k12A;
  }
}

// The per-model protocol, interface and line tables are not rebuilt here. Only the stored fields
// return to fixed starting values.
void MeasurementSettings::ResetToDefaults(int32_t m) {
  model = m;
  variant = 1;
  protocol = kAsync;
  lineInterface = kRs232c;
  operatingMode = 1;
  simulationRole = 0;
  outputType = 0;
  baudRate = 9600;
  ttlLevel = 33;
  // Bits outside the defined fields belong to the instrument and are kept.
  charFormat = static_cast<uint16_t>((charFormat & 0xF000u) | 0x0218u);
  lineOptions = static_cast<uint16_t>((lineOptions & 0xF881u) | 0x0001u);
  spiOptions = static_cast<uint16_t>(spiOptions & ~0x001Fu);
  i2cOptions = static_cast<uint16_t>(i2cOptions & ~0x0007u);
  modbusOptions = static_cast<uint16_t>(modbusOptions & ~0x001Fu);
  i2cAddress = 0;

  idleDisplay = 0;
  idleDisplayKind = 0;
  timeStampDisplay = 0;
  lineCorrelation = 0;
  lineDrawStyle = 0;
  displayMode = 0;
  keyMode = 0;
  charSize = 0;
  backlightOff = 0;
  backlightDim = 1;
  signalNameStyle = 0;
  touchBuzzer = 0;
  frameGapTime = 10;
  frameCodes = {};

  // A record whose model is not one of the four known ones keeps its display lines. The color
  // codes are reset in every case.
  if (IsKnownModel(m)) displayLines = kDefaultDisplayLines;
  colorCodes = kDefaultColorCodes;

  // Triggers, timers, counters and send entries return to their value-initialized defaults.
  triggers.fill(TriggerSetting{});
  timers.fill(TimerSetting{});
  counters.fill(CounterSetting{});
  txEntries.fill(TxEntry{});
  txCells.fill(DataCell{});

  laEnabled = 0;
  laSpare = 0;
  laSampleRate = kDefaultLaSampleRate;
  laRange = 0;
  laTriggerSource = 0;
  laTriggerCount = 1;
  laLineConditions.fill(0);
}

// The model argument is ignored. ASYNC and MODBUS take their slot codes from newInterface but do
// not store it in lineInterface. SYNC forces RS-232C and sets only SD and RD to 1, leaving the
// other slots as they were. SPI and I2C force TTL and operating mode 1. An unknown protocol
// changes nothing.
void MeasurementSettings::ApplyProtocolDefaults(int32_t /*model*/, int32_t newProtocol,
                                                int32_t newInterface) {
  switch (newProtocol) {
    case kAsync:
      baudRate = 9600;
      displayLines = WithLowSlots(displayLines, SerialSlotsFor(newInterface, displayLines));
      break;
    case kSync:
      lineInterface = kRs232c;
      baudRate = 9600;
      displayLines = WithSlots(displayLines, {kSlotSd, kSlotRd}, 1);
      break;
    case kSpi:
      operatingMode = 1;
      lineInterface = kTtl;
      baudRate = 100000;
      displayLines = WithLowSlots(displayLines, kSlotsTtl);
      break;
    case kI2c:
      operatingMode = 1;
      lineInterface = kTtl;
      baudRate = 100000;
      displayLines = WithLowSlots(displayLines, kSlotsI2cTtl);
      break;
    case kModbus:
      operatingMode = 1;
      baudRate = 9600;
      displayLines = WithLowSlots(displayLines, SerialSlotsFor(newInterface, displayLines));
      break;
    default:
      break;
  }
}

// Does nothing unless the current protocol is ASYNC or MODBUS, and does not itself store
// newInterface.
void MeasurementSettings::ApplyInterfaceDefaults(int32_t m, int32_t /*operatingMode*/,
                                                 int32_t newInterface) {
  if (protocol != kAsync && protocol != kModbus) return;
  displayLines = WithLowSlots(displayLines, SerialSlotsFor(newInterface, displayLines));
  // The QM-12A cannot act as a simulator on a TTL line.
  if (newInterface == kTtl && m == kModel12A) operatingMode = 1;
}

// The low half starts from the previous availability, so TTL under SYNC and any unknown interface
// keep their old SD..CI codes. Assigning `low` to field drops the old upper half, so bits above
// EX4 come out 0. EX1..EX4 get code 2 on the QM-10A and 1 on every other model.
void MeasurementSettings::BuildLineAvailability() {
  uint32_t low = lineAvailability & kLowSixteen;
  switch (lineInterface) {
    case kRs232c:
      low = kSlotsAllLines;
      break;
    case kRs422:
      low = kSlotsRs422;
      break;
    case kTtl:
      if (protocol == kI2c) {
        low = kSlotsI2cTtl;
      } else if (protocol != kSync) {
        low = kSlotsTtl;
      }
      break;
    default:
      break;
  }
  uint32_t field = low;
  const uint32_t exCode = model == kModel10A ? 2u : 1u;
  field = WithSlots(field, {kSlotEx1, kSlotEx2, kSlotEx3, kSlotEx4}, exCode);
  lineAvailability = field;
}

// The style is stored even when no table matches. Style 1 picks the two-letter names and any other
// value picks the three-letter ones. An unknown protocol, or a serial protocol on an unknown
// interface, leaves lineTable untouched.
void MeasurementSettings::BuildLineTable(int32_t style) {
  signalNameStyle = style;
  using Names = std::array<const char*, kLineCount>;
  static constexpr Names kRs232c3 = {"RXD", "TXD", "RTS", "CTS", "DTR", "DSR",
                                     "DCD", "RI",  "EX1", "EX2", "EX3", "EX4"};
  static constexpr Names kRs232c2 = {"RD", "SD", "RS", "CS", "ER", "DR",
                                     "CD", "CI", "E1", "E2", "E3", "E4"};
  static constexpr Names kRs422_3 = {"RXD", "TXD", "   ", "   ", "   ", "   ",
                                     "   ", "  ",  "EX1", "EX2", "EX3", "EX4"};
  static constexpr Names kRs422_2 = {"RD", "SD", "  ", "  ", "  ", "  ",
                                     "  ", "  ", "E1", "E2", "E3", "E4"};
  static constexpr Names kTtl3 = {"RXD", "TXD", "RTS", "CTS", "   ", "   ",
                                  "   ", "  ",  "EX1", "EX2", "EX3", "EX4"};
  static constexpr Names kTtl2 = {"RD", "SD", "RS", "CS", "  ", "  ",
                                  "  ", "  ", "E1", "E2", "E3", "E4"};
  static constexpr Names kSpiNames = {"SDI", "SDO", "SS",  "SCK", "   ", "   ",
                                      "   ", "   ", "EX1", "EX2", "EX3", "EX4"};
  static constexpr Names kI2cNames = {"   ", "SDA", "   ", "SCL", "   ", "   ",
                                      "   ", "   ", "EX1", "EX2", "EX3", "EX4"};

  const Names* names = nullptr;
  switch (protocol) {
    case kAsync:
    case kSync:
    case kModbus:
      if (lineInterface == kRs232c) {
        names = style == 1 ? &kRs232c2 : &kRs232c3;
      } else if (lineInterface == kRs422) {
        names = style == 1 ? &kRs422_2 : &kRs422_3;
      } else if (lineInterface == kTtl) {
        names = style == 1 ? &kTtl2 : &kTtl3;
      }
      break;
    case kSpi:
      names = &kSpiNames;
      break;
    case kI2c:
      names = &kI2cNames;
      break;
    default:
      break;
  }
  if (names == nullptr) return;
  for (int i = 0; i < kLineCount; ++i) {
    std::string name = (*names)[i];
    // The flag follows only the string length, so a two-space blank such as "  " counts as
    // two-letter while "   " does not.
    lineTable[i].twoLetter = name.size() == 2 ? 1 : 0;
    lineTable[i].name = std::move(name);
  }
}

// Step 1 runs first so that the gap limit in step 4 and the line rules in step 5 see a known model
// and interface. For example, a QM-12A frameGapTime of 70000 becomes 60000, a backlightLevel of 0
// becomes 1 and one of 12 becomes 9.
void MeasurementSettings::Normalize() {
  // 1. Model, protocol and line set-up.
  if (!IsKnownModel(model)) model = kModel12A;
  if (protocol < 0 || protocol > kModbus) protocol = kAsync;
  if (variant != 1) variant = 1;
  if (lineInterface < kRs232c || lineInterface > kTtl) lineInterface = kRs232c;
  if (operatingMode != 1 && operatingMode != 2) operatingMode = 1;

  // 2. Character format, send-side output and MODBUS framing.
  const unsigned dataBits = DataBitsOf(charFormat);
  if (dataBits != 7 && dataBits != 8) {
    // A data-bit count other than 7 or 8 becomes 8, and the other bits of charFormat are kept.
    charFormat = static_cast<uint16_t>((charFormat & ~0x000Fu) | 8u);
  }
  const unsigned stopBits = StopBitsOf(charFormat);
  if (stopBits != 1 && stopBits != 2) {
    charFormat = static_cast<uint16_t>((charFormat & ~0x0030u) | 0x0010u);
  }
  const unsigned parity = ParityOf(charFormat);
  if (parity != 0 && parity != 2 && parity != 3 && parity != 4) {
    charFormat = static_cast<uint16_t>(charFormat & ~0x01C0u);
  }
  // Only the low two bits are checked here. A value of 2 or 3 is cleared to 0.
  if ((lineOptions & 0x3u) > 1) lineOptions = static_cast<uint16_t>(lineOptions & ~0x3u);
  if ((modbusOptions & 0x3u) > 1) modbusOptions = static_cast<uint16_t>(modbusOptions & ~0x3u);
  // The MODBUS parity sits in bits 2-4. Any code other than 0, 2 or 3 clears those bits.
  const unsigned modbusParity = (modbusOptions >> 2) & 0x7u;
  if (modbusParity != 0 && modbusParity != 2 && modbusParity != 3) {
    modbusOptions = static_cast<uint16_t>(modbusOptions & ~0x001Cu);
  }

  // 3. Display options. Negative codes are as unusable as too large ones.
  if (idleDisplay < 0 || idleDisplay > 4) idleDisplay = 0;
  if (timeStampDisplay < 0 || timeStampDisplay > 5) timeStampDisplay = 0;
  for (int32_t* flag :
       {&idleDisplayKind, &displayMode, &keyMode, &charSize, &signalNameStyle, &touchBuzzer}) {
    if (!IsZeroOrOne(*flag)) *flag = 0;
  }
  if (lineCorrelation > 1) lineCorrelation = 0;
  if (lineDrawStyle > 1) lineDrawStyle = 0;
  if (backlightOff > 250) backlightOff = 0;
  if (backlightDim < 0 || backlightDim > 5) backlightDim = 1;
  if (backlightLevel == 0) {
    backlightLevel = 1;
  } else if (backlightLevel > 9) {
    backlightLevel = 9;
  }

  // 4. Frame detection.
  const int32_t gapLimit = model == kModel10A ? 99999 : 60000;
  if (frameGapTime < 0) {
    frameGapTime = 0;
  } else if (frameGapTime > gapLimit) {
    frameGapTime = gapLimit;
  }
  for (auto& fc : frameCodes) {
    if (fc.present > 1) fc.present = 0;
  }

  // 5. Lines the interface does not have cannot be shown.
  if (model == kModel10A) {
    displayLines = WithSlots(displayLines, {kSlotEx1, kSlotEx2, kSlotEx3, kSlotEx4}, 2);
    if (lineInterface == kRs232c) {
      displayLines =
          WithSlots(displayLines, {kSlotRs, kSlotEr, kSlotCs, kSlotDr, kSlotCd, kSlotCi}, 1);
    } else if (lineInterface == kRs422) {
      displayLines =
          WithSlots(displayLines, {kSlotRs, kSlotEr, kSlotCs, kSlotDr, kSlotCd, kSlotCi}, 2);
    }
  } else if (lineInterface == kRs422) {
    displayLines =
        WithSlots(displayLines, {kSlotRs, kSlotEr, kSlotCs, kSlotDr, kSlotCd, kSlotCi}, 2);
  } else if (lineInterface == kTtl) {
    // Non-10A TTL keeps RS and CS as they were and sets the other four control lines to 2.
    displayLines = WithSlots(displayLines, {kSlotEr, kSlotDr, kSlotCd, kSlotCi}, 2);
  }

  // 6. Triggers: a pattern keeps its leading run of known cell codes only.
  for (auto& t : triggers) {
    if (t.enabled != 0 && t.enabled != 0xFF) t.enabled = 0;
    // An out-of-range condition becomes 1, not 0.
    if (t.condition > 5) t.condition = 1;
    bool cut = false;
    for (auto& cell : t.pattern) {
      if (!cut && !IsKeptPatternCode(cell.code)) cut = true;
      if (cut) cell = DataCell{};
    }
  }
}

EdgeMasks EdgeMasksOf(const TriggerSetting& trigger) {
  EdgeMasks m;
  for (int i = 0; i < 6; ++i) {
    const uint8_t c = trigger.lineConditions[i];
    if (c == 1 || c == 3) m.rising = static_cast<uint16_t>(m.rising | (1u << (2 * i)));
    if (c == 2 || c == 3) m.falling = static_cast<uint16_t>(m.falling | (1u << (2 * i + 1)));
  }
  return m;
}

void SetEdgeLineConditions(TriggerSetting& trigger, EdgeMasks masks) {
  for (int i = 0; i < 6; ++i) {
    const bool rising = (masks.rising >> (2 * i)) & 1u;
    const bool falling = (masks.falling >> (2 * i + 1)) & 1u;
    trigger.lineConditions[i] = rising ? (falling ? 3 : 1) : (falling ? 2 : 0);
  }
  for (int i = 6; i < 10; ++i) trigger.lineConditions[i] = 0;
  trigger.spare1 = {};
}

// Gives an empty span for a bad index, a start outside the cell array, or a count of zero or less.
// A count running past the end is cut short: starting at kTxCellCount - 2 with a count of 5 gives
// 2 cells. The span views the record's own cells, so it is valid only while that record exists.
std::span<const DataCell> TxEntryCells(const MeasurementSettings& settings, int index) {
  if (index < 0 || index >= kTxEntryCount) return {};
  const TxEntry& e = settings.txEntries[index];
  if (e.start < 0 || e.start >= kTxCellCount || e.count <= 0) return {};
  const int count = std::min<int>(e.count, kTxCellCount - e.start);
  return {settings.txCells.data() + e.start, static_cast<size_t>(count)};
}

}  // namespace lmr::settings
