// The capture record store: `CaptureInfo`, one capture with its own ring of
// 8-byte records in capture order, the ring's control fields, the settings the
// capture was made under, the instrument status and the logic-analyzer samples.
// There is no process-wide store: whoever reads or writes records is handed the
// `CaptureInfo` (or its `ring`) they belong to.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>

#include "capture/TimeFields.h"
#include "settings/MeasurementSettings.h"

namespace lmr::capture {

struct CaptureRecord {
  uint32_t code = 0;
  uint32_t address = 0;
};
static_assert(sizeof(CaptureRecord) == 8);

// 64 Mi + 1000 records, the same in every mode.
inline constexpr int32_t kCaptureCapacity = 67109864;

// The instrument's own capture memory sizes (where `address` wraps).
inline constexpr uint32_t kInstrumentCapacityNarrow = 67109864;
inline constexpr uint32_t kInstrumentCapacityWide = 67109364;
inline constexpr uint32_t kInstrumentCapacity10ANarrow = 900012;
inline constexpr uint32_t kInstrumentCapacity10AWide = 450008;

// The records of one capture: kCaptureCapacity records (512 MiB) in one
// anonymous mapping made with the ring and freed with it, never resized. The
// kernel hands out (zero) pages only where a record is written, so a ring that
// holds little costs little memory. Not copyable; `Swap` hands the records of
// two rings over without copying them.
class CaptureRing {
 public:
  CaptureRing();
  ~CaptureRing();
  CaptureRing(const CaptureRing&) = delete;
  CaptureRing& operator=(const CaptureRing&) = delete;

  CaptureRecord* Records() { return records_; }
  const CaptureRecord* Records() const { return records_; }
  CaptureRecord& operator[](int32_t i) { return records_[i]; }
  const CaptureRecord& operator[](int32_t i) const { return records_[i]; }
  void Swap(CaptureRing& other) noexcept { std::swap(records_, other.records_); }

 private:
  CaptureRecord* records_;
};

// Records per periodic automatic-save file.
inline constexpr int32_t kDefaultAutoSaveChunk = 8000000;

enum RecordKind : uint32_t {
  kKindNone = 0,
  kKindSdData = 1,
  kKindRdData = 2,
  kKindSdError = 3,
  kKindRdError = 4,
  kKindIdleHead = 5,
  kKindIdleCont = 6,
  kKindStampHead = 7,
  kKindStampCont = 8,
  kKindI2cCondition = 9,
  kKindLineChange = 11,
};

// Error codes of error records.
enum ErrorCode : uint32_t { kErrPE = 0, kErrFE = 1, kErrPF = 2, kErrBR = 3, kErrOE = 4 };
// "PE", "FE", "PF", "BR", "OE", or nullptr for other codes.
const char* ErrorName(uint32_t code);

inline int32_t NextIndex(int32_t i) { return i + 1 < kCaptureCapacity ? i + 1 : 0; }
inline int32_t PrevIndex(int32_t i) { return i > 0 ? i - 1 : kCaptureCapacity - 1; }

inline uint32_t HiOf(uint32_t code) { return code >> 16; }
inline uint32_t LoOf(uint32_t code) { return code & 0xFFFFu; }
inline uint32_t KindOf(uint32_t code) { return code >> 28; }

// Instrument status: timers, counters, other readings and voltages.
struct CDeviceTimerEntry {
  int32_t setValue = 0;
  int32_t currentValue = 0;
  std::array<int32_t, 3> carried{};
  std::array<int16_t, 2> flags{0, -1};
  bool operator==(const CDeviceTimerEntry&) const = default;
};

struct CDeviceTimer {
  std::array<CDeviceTimerEntry, 4> entries{};
  bool operator==(const CDeviceTimer&) const = default;
};

struct CDeviceCounterEntry {
  int32_t setValue = 0;
  int32_t currentValue = 0;
  int16_t resetFlag = -1;
  int16_t spare = 0;
  bool operator==(const CDeviceCounterEntry&) const = default;
};

struct CDeviceCounter {
  std::array<CDeviceCounterEntry, 4> entries{};
  bool operator==(const CDeviceCounter&) const = default;
};

struct CDeviceEtc {
  int32_t received1 = 0;
  int32_t received2 = 0;
  int32_t peCount = 0;
  int32_t feCount = 0;
  int32_t pfCount = 0;
  int32_t brCount = 0;
  int32_t oeCount = 0;
  int32_t spare = 0;
  std::array<uint16_t, 8> triggerCounts{};
  bool operator==(const CDeviceEtc&) const = default;
};

struct CDeviceVoltageEntry {
  int16_t spare = 0;
  int16_t minimum = 0;  // mV
  int16_t maximum = 0;  // mV
  bool operator==(const CDeviceVoltageEntry&) const = default;
};

// Eight entries in slot order SD, RD, RS, ER, CS, DR, CD, CI.
struct CDeviceVoltage {
  std::array<CDeviceVoltageEntry, 8> entries{};
  bool operator==(const CDeviceVoltage&) const = default;
};

struct CDevice {
  CDeviceTimer timer;
  CDeviceCounter counter;
  CDeviceEtc etc;
  CDeviceVoltage voltage;
  bool operator==(const CDevice&) const = default;
};

// Logic-analyzer samples.
inline constexpr int kLogicSampleCount = 4096;
struct LogicSample {
  uint32_t word0 = 0;
  uint32_t word1 = 0;
  bool operator==(const LogicSample&) const = default;
};
struct CLogiAna {
  std::array<LogicSample, kLogicSampleCount> samples{};
  bool operator==(const CLogiAna&) const = default;
};

struct CaptureInfo {
  CaptureInfo();
  ~CaptureInfo();
  CaptureInfo(const CaptureInfo&) = delete;
  CaptureInfo& operator=(const CaptureInfo&) = delete;

  // The settings of the capture. Only the leading groups up to and including
  // the line table are the capture's snapshot (see TakeOverSettings); the
  // triggers, timers, counters and transmit list here are not used.
  settings::MeasurementSettings settings;
  uint8_t captureFlags = 0;  // bit 0: the capture carries logic-analyzer samples
  CDevice device;
  CLogiAna logic;
  int headerVersion = 0;
  int autoSaveKind = 0;
  int autoSavePrefix = 0;  // 0 trigger save, 1 periodic save
  std::thread autoSaveWorker;
  std::atomic<bool> autoSaveBusy{false};
  // The successor of the last record the periodic automatic saves have
  // written, each chunk continuing the one before from the first record on;
  // -1 before the first chunk, -2 once a chunk was dropped or failed.
  std::atomic<int32_t> autoSavedNext{-1};
  // The records; index `first` is the oldest, `last` the newest (-1: empty),
  // `wrapped` once the ring has been filled and `first` follows `last`.
  CaptureRing ring;
  bool wrapped = false;
  int32_t first = 0;
  int32_t last = -1;
  int32_t autoSaveFrom = 0;
  int32_t saveFirst = 0;
  int32_t saveLast = -1;
  // Records per periodic automatic-save file of this capture's measurement.
  std::atomic<int32_t> autoSaveChunk{kDefaultAutoSaveChunk};
  bool wideRecords = false;
  // Number of control-line chart rows of this capture, recomputed by TakeOverSettings.
  int shownLineCount = 0;

  bool Empty() const { return last < 0; }
};

inline uint32_t Hi(const CaptureInfo& info, int32_t i) { return HiOf(info.ring[i].code); }
inline uint32_t Lo(const CaptureInfo& info, int32_t i) { return LoOf(info.ring[i].code); }
inline uint32_t Kind(const CaptureInfo& info, int32_t i) { return KindOf(info.ring[i].code); }

// Empties the store (records are not zeroed).
void Clear(CaptureInfo& info);
// Adds one record after `last`.
void Append(CaptureInfo& info, uint32_t code, uint32_t address);
// After a batch of appends: once wrapped, `first` follows `last`.
void FinishBatch(CaptureInfo& info);
// Records in the inclusive range going forward from `from` to `to`.
int64_t RecordCount(const CaptureInfo& info, int32_t from, int32_t to);

// The idle item whose head and two continuations carry these codes.
inline IdleValue DecodeIdle(uint32_t head, uint32_t cont1, uint32_t cont2) {
  const uint32_t h0 = HiOf(head), h1 = HiOf(cont1), h2 = HiOf(cont2);
  return {((h0 & 0xFF) << 24) | ((h1 & 0xFFF) << 12) | (h2 & 0xFFF), (h0 >> 8) & 0xF};
}
IdleValue DecodeIdle(const CaptureInfo& info, int32_t head);

// Decodes the stamp item at `head`. For an unreadable format the date and
// time of `out` are left untouched; the format is always set.
uint32_t DecodeStamp(const CaptureInfo& info, int32_t head, uint32_t& date, uint32_t& time);
StampValue DecodeStamp(const CaptureInfo& info, int32_t head);

// The nearest item head at or before `i`.
int32_t FindItemHead(const CaptureInfo& info, int32_t i);
// The ring index of instrument address `a`, placed by a reference record.
int32_t IndexOfAddress(const CaptureInfo& info, int32_t reference, uint32_t a);
// Makes the live settings those of the capture.
void TakeOverSettings(CaptureInfo& info, const settings::MeasurementSettings& live);

// Whether a capture with these settings uses 4-byte records.
bool UsesWideRecords(const settings::MeasurementSettings& s);

}  // namespace lmr::capture
