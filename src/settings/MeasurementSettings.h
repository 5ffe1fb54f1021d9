// The instrument's measurement settings: one plain value record with the
// communication parameters, display options, logic-analyzer capture, triggers,
// timers, counters and the transmit list.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace lmr::settings {

// Model codes.
inline constexpr int32_t kModel10A = 100;
inline constexpr int32_t kModel12A = 120;
inline constexpr int32_t kModel22A = 220;
inline constexpr int32_t kModel32A = 320;

// Protocols.
enum Protocol : int32_t {
  kAsync = 0,
  kSync = 1,
  kSpi = 2,
  kI2c = 3,
  kModbus = 4,
};

// Line interfaces.
enum LineInterface : int32_t {
  kRs232c = 1,
  kRs422 = 2,
  kTtl = 3,
};

inline constexpr int kTxEntryCount = 50;
inline constexpr int kTxCellCount = 13824;
inline constexpr int kTxEntryMaxCells = 256;
inline constexpr int kTriggerCount = 8;
inline constexpr int kTimerCount = 4;
inline constexpr int kCounterCount = 4;
inline constexpr int kLineCount = 12;
inline constexpr int kPatternCells = 16;

// Slots SD..CI shown (1), EX1..EX4 not available (2).
inline constexpr uint32_t kDefaultDisplayLines = 0x00AA5555;
inline constexpr std::array<uint8_t, 4> kDefaultColorCodes{0x17, 0xEA, 0x2A, 0xD8};
inline constexpr int32_t kDefaultLaSampleRate = 100000;

// Logic-analyzer sampling frequencies in Hz, fastest first.
inline constexpr std::array<int32_t, 15> kLaSampleRates{
    50000000, 20000000, 10000000, 5000000, 2000000, 1000000, 500000, 200000,
    100000,   50000,    20000,    10000,   5000,    2000,    1000};

// One cell of a transmit message, a trigger pattern, a frame code or a search pattern.
struct DataCell {
  uint8_t code = 0;
  uint8_t operand = 0;
  bool operator==(const DataCell&) const = default;
};

struct FrameCode {
  uint8_t present = 0;  // 0 or 1
  uint8_t code = 0;     // character value
  uint8_t spare = 0;
  bool operator==(const FrameCode&) const = default;
};

// 24 bytes in memory.
struct TimerSetting {
  int32_t setValue = 0;
  int32_t currentValue = 0;
  std::array<uint8_t, 4> spare1{};
  int16_t reserved12 = 0;
  std::array<uint8_t, 2> spare2{};
  int16_t autoStart = 0;  // 0 or -1 (start with the measurement)
  int16_t unit = 0;       // 0 1 s, 1 0.1 s, 2 0.01 s, 3 0.001 s
  int16_t reserved20 = 0;
  int16_t reserved22 = -1;
  bool operator==(const TimerSetting&) const = default;
};

// 12 bytes in memory.
struct CounterSetting {
  int32_t setValue = 0;
  int32_t currentValue = 0;
  int16_t resetAtStart = -1;  // -1 reset when the measurement starts, 0 keep
  std::array<uint8_t, 2> spare{};
  bool operator==(const CounterSetting&) const = default;
};

struct PatternMask {
  uint8_t mustBeOne = 0;
  uint8_t mustBeZero = 0;
  bool operator==(const PatternMask&) const = default;
};

struct PatternRange {
  uint8_t lowOn = 0;
  uint8_t low = 0;
  uint8_t highOn = 0;
  uint8_t high = 0;
  bool operator==(const PatternRange&) const = default;
};

// 100 bytes in memory.
struct TriggerSetting {
  uint8_t enabled = 0;    // 0xFF on, 0 off
  uint8_t condition = 1;  // 0 character, 1 error, 2 line change, 3 idle, 4 timer, 5 counter
  std::array<uint8_t, 2> spare1{};
  std::array<uint8_t, 10> lineConditions{};  // RTS, DTR, CTS, DSR, DCD, RI, EX1..EX4
  std::array<uint8_t, 4> spare2{};
  uint8_t action = 0;
  uint8_t errorMask = 0xFF;  // 0x80 PE, 0x40 FE, 0x20 PF, 0x10 BR, 0x08 OE, 0x02 SD, 0x01 RD
  int32_t conditionValue = 1;
  int16_t actionValue1 = 0;
  int16_t actionValue2 = 0;
  int16_t actionValue3 = 100;
  uint8_t txNumber = 0;
  uint8_t matchLines = 3;  // bit 0 SD, bit 1 RD
  std::array<DataCell, kPatternCells> pattern{};
  std::array<PatternMask, 4> masks{};
  std::array<PatternRange, 4> ranges{};
  uint8_t historyEnabled = 0;
  std::array<uint8_t, 3> spare3{};
  int32_t historyNumber = 0;
  uint8_t historyExtra = 0;
  std::array<uint8_t, 3> spare4{};
  bool operator==(const TriggerSetting&) const = default;
};

// 16 bytes in memory.
struct TxEntry {
  int16_t start = 0;
  int16_t count = 0;
  std::array<uint8_t, 8> options{};
  int16_t crcStart = 0;
  int16_t crcEnd = 0;
  bool operator==(const TxEntry&) const = default;
};

struct LineName {
  int32_t twoLetter = 0;
  std::string name;
  bool operator==(const LineName&) const = default;
};

struct MeasurementSettings {
  int32_t model = kModel12A;
  int32_t protocol = kAsync;
  int32_t variant = 1;
  int32_t lineInterface = kRs232c;
  int32_t operatingMode = 1;  // 1 monitor, 2 simulation
  int32_t simulationRole = 0;
  int32_t outputType = 0;
  int32_t baudRate = 9600;
  uint16_t charFormat = 0x0218;  // data 8, stop 1, parity NONE, straight, normal
  uint16_t lineOptions = 0x0001;
  uint8_t ttlLevel = 33;
  uint16_t spiOptions = 0;
  uint16_t i2cOptions = 0;
  uint16_t modbusOptions = 0;
  uint16_t i2cAddress = 0;
  int32_t idleDisplay = 0;
  int32_t idleDisplayKind = 0;
  int32_t timeStampDisplay = 0;
  int32_t frameGapTime = 10;
  std::array<FrameCode, 4> frameCodes{};  // SD start, SD end, RD start, RD end
  uint8_t laEnabled = 0;
  uint8_t laSpare = 0;
  int32_t laSampleRate = kDefaultLaSampleRate;
  int16_t laRange = 0;
  int16_t laTriggerSource = 0;
  int32_t laTriggerCount = 1;
  std::array<uint8_t, 16> laLineConditions{};
  uint16_t lineCorrelation = 0;
  std::array<LineName, kLineCount> lineTable{};
  int32_t signalNameStyle = 0;
  uint32_t lineAvailability = 0;
  uint16_t lineDrawStyle = 0;
  uint32_t displayLines = kDefaultDisplayLines;
  int32_t displayMode = 0;
  int32_t keyMode = 0;
  int32_t charSize = 0;
  int32_t backlightDim = 1;
  uint8_t backlightOff = 0;
  uint8_t backlightLevel = 0;
  std::array<uint8_t, 4> colorCodes = kDefaultColorCodes;
  int32_t touchBuzzer = 0;
  std::array<TriggerSetting, kTriggerCount> triggers{};
  std::array<TimerSetting, kTimerCount> timers{};
  std::array<CounterSetting, kCounterCount> counters{};
  std::array<TxEntry, kTxEntryCount> txEntries{};
  std::array<DataCell, kTxCellCount> txCells{};

  bool operator==(const MeasurementSettings&) const = default;

  // Every field to its default for `model`. Bits of the bit fields that no
  // setting uses, `backlightLevel` and the derived line tables are kept; an
  // unknown model code also keeps `displayLines`.
  void ResetToDefaults(int32_t model);
  // After the protocol page chose `protocol` (already stored, with
  // `lineInterface`): interface, mode, speed and the SD..CI slots of
  // `displayLines` for it. EX1..EX4 keep their codes.
  void ApplyProtocolDefaults(int32_t model, int32_t protocol, int32_t lineInterface);
  // After the communication page chose `lineInterface`: the SD..CI slots of
  // `displayLines` for ASYNC and MODBUS; a QM-12A on TTL leaves simulation.
  void ApplyInterfaceDefaults(int32_t model, int32_t operatingMode, int32_t lineInterface);
  // Stores `style` and fills `lineTable` for the protocol and interface.
  void BuildLineTable(int32_t style);
  // Fills `lineAvailability` for the interface, protocol and model.
  void BuildLineAvailability();
  // Repairs out-of-range values after a settings file was read (not after a
  // read from the instrument).
  void Normalize();
};

// "QM-10A", "QM-12A", "QM-22A", "QM-32A", or "NON_MODEL".
std::string ModelName(int32_t model);

// What one instrument model offers; the settings pages build their choices from it.
struct ModelTraits {
  int32_t model = kModel12A;
  std::span<const int32_t> protocols;       // offered in the dialog, in list order
  std::span<const int32_t> lineInterfaces;  // offered in the dialog, in list order
  std::span<const int32_t> parities;        // charFormat parity codes: 0 NONE, 2 EVEN, 3 ODD, 4 MP
  bool simulation = true;                   // simulation mode offered at all
  bool simulationOnTtl = true;
  int32_t minArbitrarySpeed = 50;
  int32_t maxArbitrarySpeed = 921600;
  int32_t maxListedAsyncSpeed = 921600;
  bool spiI2cOneMegabit = false;      // 1000000 in the SPI and I2C speed lists
  bool idleTenthMillisecond = false;  // idle resolution 0.0001 s (idleDisplay 4)
  bool dataPlusIdle = true;           // idleDisplayKind 1
  int32_t frameGapUnitMicroseconds = 100;
  int32_t frameGapLimit = 60000;
  bool logicAnalyzer = true;
  int32_t laMaxSampleRate = 20000000;
  bool externalLines = true;           // EX1..EX4
  int triggerLineConditions = 10;      // lines in TriggerSetting::lineConditions that are used
  bool triggerLevelConditions = true;  // level and edge codes; false: edge codes only
  bool externalOutputAction = true;    // trigger action 9
  bool framedImage = true;             // instrument image: framed variant, else text variant
};

// The traits of `model`; an unknown code gets those of the QM-12A, the model the
// program starts with.
const ModelTraits& TraitsOf(int32_t model);

// The QM-10A keeps a trigger's six line conditions as two masks: the rising
// mask has bit 2i set when line i triggers on a rising edge, the falling mask
// bit 2i+1 when it triggers on a falling edge.
struct EdgeMasks {
  uint16_t rising = 0;
  uint16_t falling = 0;
};
EdgeMasks EdgeMasksOf(const TriggerSetting& trigger);
// Sets lineConditions 0..5 from the masks (1 rising, 2 falling, 3 either) and
// clears lineConditions 6..9 and the two spare bytes in front of them.
void SetEdgeLineConditions(TriggerSetting& trigger, EdgeMasks masks);

// The cells of transmit entry `index` (0-based), cut to the pool: a record
// loaded from a damaged file may hold a start or count outside it.
std::span<const DataCell> TxEntryCells(const MeasurementSettings& settings, int index);

// Character format fields.
inline unsigned DataBitsOf(uint16_t charFormat) { return charFormat & 0x000Fu; }
inline unsigned StopBitsOf(uint16_t charFormat) { return (charFormat >> 4) & 0x3u; }
inline unsigned ParityOf(uint16_t charFormat) { return (charFormat >> 6) & 0x7u; }
inline unsigned ConnectionOf(uint16_t charFormat) { return (charFormat >> 9) & 0x3u; }
inline unsigned PolarityOf(uint16_t charFormat) { return (charFormat >> 11) & 0x1u; }

// 2-bit slot fields (displayLines, lineAvailability): slot k at bits 2k..2k+1
// in the order SD, RD, RS, ER, CS, DR, CD, CI, EX1..EX4.
enum LineSlot : int {
  kSlotSd = 0,
  kSlotRd,
  kSlotRs,
  kSlotEr,
  kSlotCs,
  kSlotDr,
  kSlotCd,
  kSlotCi,
  kSlotEx1,
  kSlotEx2,
  kSlotEx3,
  kSlotEx4,
};

inline uint32_t SlotCode(uint32_t field, int slot) { return (field >> (2 * slot)) & 3u; }
inline uint32_t WithSlotCode(uint32_t field, int slot, uint32_t code) {
  return (field & ~(3u << (2 * slot))) | ((code & 3u) << (2 * slot));
}

}  // namespace lmr::settings

namespace lmr::settings {

// Number of control-line chart rows: the slots whose code is 1 both in
// `displayLines` and in `availability`, restricted by the line interface.
int ShownLineCount(int32_t protocol, int32_t lineInterface, uint32_t displayLines,
                   uint32_t availability);

}  // namespace lmr::settings
