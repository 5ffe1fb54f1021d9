// What the status bar says about when the records under the pointer or in
// the selection went over the line: a record's time, a selection's span and
// its byte rate, from the capture's time model and never with more digits
// than the model knows.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "capture/CaptureStore.h"
#include "capture/TimeIndex.h"

namespace lmr::view {

// A build of the time checkpoints that runs away from the view (on a worker
// thread). The capture must not change while it runs.
struct TimeIndexJob {
  capture::TimeIndex index;
  const capture::CaptureInfo* info = nullptr;
  capture::TimeIndex::Control control;
  // False when stopped midway (the index is then empty).
  bool Run() { return index.Build(*info, &control); }
  // From any thread: a running build ends at its next checkpoint.
  void Stop() { control.stop.store(true, std::memory_order_relaxed); }
};

// The status texts; an empty part says nothing.
struct TimeStatus {
  std::string time;  // "時刻 …", or why the capture has none
  std::string span;  // "Δt …秒" (a selection)
  std::string rate;  // "…バイト/秒" (a selection of two bytes or more over a known span)
  // The parts that say something, two spaces apart.
  std::string Joined() const;
  bool operator==(const TimeStatus&) const = default;
};

inline constexpr const char* kTimeBuilding = "時刻 計算中…";
inline constexpr const char* kNoTime = "時刻なし（クロック・アイドル・日時の記録がありません）";

// The time of the record at ring index `index`: absolute after a time stamp,
// else seconds from the capture's first record; ">=" before a lower bound,
// "（時計変更）" after a stamp where the instrument's clock was set.
TimeStatus RecordTimeStatus(const capture::TimeIndex& times, const capture::CaptureInfo& info,
                            int32_t index);

// A selection from ring index `start` to `end` of the records of one kind
// (the kind of `start`): its first record's time, the span to its last
// record's start and the rate of the bytes after the first over that span,
// so that characters sent back to back give the line's own rate.
TimeStatus SelectionTimeStatus(const capture::TimeIndex& times, const capture::CaptureInfo& info,
                               int32_t start, int32_t end);

// `bytes` over `span`, rounded to the decade of its uncertainty (at most
// three decimals), "<=" before it when the span is a lower bound; empty when
// the span is no longer than its tolerance.
std::string RateText(int64_t bytes, const capture::TimeValue& span);

}  // namespace lmr::view
