// The time of every record of a capture: relative to its first record from
// the idle items and the character times between, absolute after a time
// stamp, each with how far it can be off, and checkpoints so that any
// record's time is found without walking the capture.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/CaptureStore.h"
#include "settings/MeasurementSettings.h"

namespace lmr::capture {

inline constexpr int64_t kNsPerSecond = 1000000000;
inline constexpr int64_t kNsPerDay = 86400 * kNsPerSecond;

// One character on an asynchronous line: start bit, data bits, parity bit and
// stop bits at the line's speed.
struct CharacterFrame {
  int bits = 0;
  int32_t baudRate = 0;
  // The length of `count` characters, rounded to the nearest nanosecond.
  int64_t Nanoseconds(int64_t count = 1) const;
  // One bit, rounded up to the next nanosecond.
  int64_t BitNanoseconds() const;
};

// The character time of an ASYNC or MODBUS capture. ASYNC takes data bits,
// parity and stop bits from `charFormat` (a field outside its values counts
// as the settings' repair makes it: 8 data bits, no parity, 1 stop bit; the
// multiprocessor bit counts as a parity bit). MODBUS sends 8 data bits (RTU)
// or 7 (ASCII) with the parity of `modbusOptions` and one stop bit, two when
// there is no parity. SPI, I2C and SYNC lines record no clock, and a speed of
// 0 (old files that did not know it) none either: nothing then.
std::optional<CharacterFrame> CharacterTime(const settings::MeasurementSettings& s);

// A time or a span with how far it can be off either way.
struct TimeValue {
  int64_t ns = 0;
  int64_t toleranceNs = 0;
  // Some time before it went unrecorded (a gap between characters with idle
  // recording off, an SPI or I2C transfer, an unreadable idle item): the true
  // value is at least this.
  bool minimum = false;
};

// Which fields the stamp an absolute time counts from carries.
// A stamp that lacks the year or the date takes it from the time before it,
// where there is one.
enum class StampEpoch {
  kDated,     // year, month and day: ns from 2000-01-01
  kMonthDay,  // month and day, the year never known: ns from 2000-01-01
  kTimeOnly,  // time of day, the date never known: ns from the midnight
              // before the capture's first stamp
};

struct AbsoluteTime {
  StampEpoch epoch = StampEpoch::kDated;
  TimeValue time;
  int64_t stampOffset = 0;  // the stamp item it counts from
  // That stamp disagrees with the time before it by more than both can be
  // off: the instrument's clock was set (or jumped) there.
  bool clockSet = false;
};

struct RecordTime {
  TimeValue relative;  // since the capture's first record
  std::optional<AbsoluteTime> absolute;
};

// How the capture's time advances.
enum class TimeBase {
  kCharacters,  // idle items and one character time per data or error record
  kIdleOnly,    // the line's clock is not recorded: only idle items count
};

// What a walk over the whole capture found.
struct TimeSummary {
  int64_t records = 0;
  int64_t idleItems = 0;
  int64_t unreadableIdle = 0;  // unit code outside 1..4: a gap of unknown length
  int64_t stamps = 0;          // readable stamp items
  int64_t damagedStamps = 0;   // format 0 or 6..15, or digits that are no date or time
  int64_t clockSets = 0;       // readable stamps flagged as a jump of the clock
};

// The running counts of a walk: everything a record's time is made of,
// counted from the capture's first record.
struct TimeCounts {
  int64_t idleTenthsOfMs = 0;  // recorded idle time, 0.1 ms
  int64_t idleSlack = 0;       // one idle unit per idle item, 0.1 ms
  int64_t characters = 0;      // data and error records
  int64_t unknownGaps = 0;     // stretches of time not recorded
};

// Steps through a capture's records in order and knows the time of the
// record it stands before.
class TimeWalker {
 public:
  // A walker before the capture's first record.
  explicit TimeWalker(const CaptureInfo& info);

  // The time of the record at ring index `i`, the next one to pass.
  RecordTime TimeAt(int32_t i) const;
  // Passes the record at ring index `i`.
  void Step(int32_t i);
  // Passes `count` records from ring index `i` on and returns the index after them.
  int32_t Skip(int32_t i, int64_t count);

  TimeBase base() const { return base_; }
  const std::optional<CharacterFrame>& character() const { return character_; }
  // Counts what the walk passes (for the summary of a whole walk).
  void CountInto(TimeSummary* summary) { summary_ = summary; }

  // The time one walker's counts give, seen from another point.
  TimeValue Relative(const TimeCounts& c) const { return Between({}, c); }
  TimeValue Between(const TimeCounts& from, const TimeCounts& to) const;

 private:
  friend class TimeIndex;
  struct Anchor {
    int64_t offset = -1;  // -1: no readable stamp yet
    StampEpoch epoch = StampEpoch::kDated;
    int64_t ns = 0;
    int64_t resolutionNs = 0;
    bool clockSet = false;
    TimeCounts at;
  };
  struct Pending {
    bool active = false;
    TimeCounts add;
  };
  struct State {
    int64_t offset = 0;  // records passed
    TimeCounts counts;
    Pending pending;
    Anchor anchor;
  };

  // What happens as the walk reaches record i (an idle gap that lay before
  // it, the anchor of a stamp), and after it (its character time, an idle
  // item's gap).
  void Enter(State& s, int32_t i) const;
  void Leave(State& s, int32_t i) const;
  void Stamp(State& s, int32_t i) const;
  RecordTime TimeOf(const State& s) const;

  const CaptureInfo* info_;
  TimeBase base_;
  std::optional<CharacterFrame> character_;
  // Per record kind: whether it takes a character time, and whether the time
  // it takes goes unrecorded.
  std::array<uint8_t, 16> characterOf_{};
  std::array<uint8_t, 16> unknownOf_{};
  bool gapsRecorded_;
  TimeSummary* summary_ = nullptr;
  State state_;
};

// The checkpoints of one capture's times. Build walks the capture once; then
// any record's time is found by walking at most kCheckpointSpacing records.
class TimeIndex {
 public:
  static constexpr int64_t kCheckpointSpacing = 4096;

  // Lets another thread follow a running build and stop it.
  struct Control {
    std::atomic<bool> stop{false};
    std::atomic<int64_t> walked{0};
  };

  // Walks the whole capture (on a worker, for a large one). A stop asked for
  // through `control` ends the walk at the next checkpoint and leaves the
  // index empty; false then.
  bool Build(const CaptureInfo& info, Control* control = nullptr);
  bool complete() const { return complete_; }

  // The time of the record `offset` records after the capture's first.
  RecordTime TimeOf(const CaptureInfo& info, int64_t offset) const;
  // From record `from` to record `to` (both offsets, from <= to), with the
  // tolerance of what lies between them only.
  TimeValue Span(const CaptureInfo& info, int64_t from, int64_t to) const;
  // A walker standing before record `offset`.
  TimeWalker WalkerAt(const CaptureInfo& info, int64_t offset) const;

  const TimeSummary& summary() const { return summary_; }
  TimeBase base() const { return base_; }
  const std::optional<CharacterFrame>& character() const { return character_; }
  // Whether anything in the capture gives it time: a character clock, a
  // readable idle item or a readable stamp. SPI and I2C captures without
  // either have none.
  bool HasTime() const;
  // Records walked by the look-ups so far (a measure of their cost).
  int64_t recordsWalked() const { return walked_; }

 private:
  std::vector<TimeWalker::State> checkpoints_;
  TimeSummary summary_;
  TimeBase base_ = TimeBase::kCharacters;
  std::optional<CharacterFrame> character_;
  bool complete_ = false;
  mutable int64_t walked_ = 0;
};

// How many decimals of a second a time whose tolerance is `toleranceNs` can
// show: the last one shown is the first at or above the tolerance (0 to 9).
int DecimalsFor(int64_t toleranceNs);
// Seconds with the decimals the tolerance allows, "+" before them: "+1.0417".
std::string RelativeText(const TimeValue& t);
// The date and time an absolute time's stamp allows: "2024-01-31 23:59:59.12"
// (kDated), "01-31 23:59:59.12" (kMonthDay), "23:59:59.12" or "+1d 00:00:03"
// (kTimeOnly, days after the first stamp's); a date alone when the tolerance
// is a day or more.
std::string AbsoluteText(const AbsoluteTime& t);
// The absolute time where a stamp gave one, else the relative time.
std::string TimeText(const RecordTime& t);

}  // namespace lmr::capture
