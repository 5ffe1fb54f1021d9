// The status texts of record times.
#include "view/RecordTimes.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "view/Rows.h"

namespace lmr::view {

namespace {

// The records of a stamp item: its head and three continuations.
constexpr int64_t kStampRecords = 4;

}  // namespace

std::string TimeStatus::Joined() const {
  std::string text;
  for (const std::string* part : {&time, &span, &rate}) {
    if (part->empty()) continue;
    if (!text.empty()) text += "  ";
    text += *part;
  }
  return text;
}

TimeStatus RecordTimeStatus(const capture::TimeIndex& times, const capture::CaptureInfo& info,
                            int32_t index) {
  TimeStatus status;
  if (info.Empty() || index < 0) return status;
  if (!times.HasTime()) {
    status.time = kNoTime;
    return status;
  }
  const int64_t offset = OffsetOf(info, index);
  const capture::RecordTime t = times.TimeOf(info, offset);
  const capture::TimeValue& shown = t.absolute ? t.absolute->time : t.relative;
  status.time = fmt::format("時刻 {}{}{}", shown.minimum ? ">=" : "", capture::TimeText(t),
                            t.absolute ? "" : "秒");
  // The stamp itself says that the clock was set there.
  if (t.absolute && t.absolute->clockSet && offset - t.absolute->stampOffset < kStampRecords)
    status.time += "（時計変更）";
  return status;
}

TimeStatus SelectionTimeStatus(const capture::TimeIndex& times, const capture::CaptureInfo& info,
                               int32_t start, int32_t end) {
  TimeStatus status = RecordTimeStatus(times, info, start);
  if (status.time.empty() || !times.HasTime() || end < 0) return status;
  const int64_t from = OffsetOf(info, start);
  const int64_t to = OffsetOf(info, end);
  if (to < from) return status;
  const capture::TimeValue span = times.Span(info, from, to);
  status.span =
      fmt::format("Δt {}{}秒", span.minimum ? ">=" : "", capture::RelativeText(span).substr(1));
  // The selection holds the records of its first one's kind (one direction's
  // data); the other direction's records between them are not its bytes.
  const uint32_t kind = capture::Kind(info, start);
  int64_t bytes = 0;
  for (int64_t k = from; k <= to; ++k)
    if (capture::Kind(info, IndexAt(info, k)) == kind) ++bytes;
  status.rate = RateText(bytes - 1, span);
  return status;
}

std::string RateText(int64_t bytes, const capture::TimeValue& span) {
  if (bytes <= 0 || span.ns <= span.toleranceNs) return {};
  const double rate = static_cast<double>(bytes) * 1e9 / static_cast<double>(span.ns);
  // The span's tolerance moves the rate most towards the short end.
  const double error = rate * static_cast<double>(span.toleranceNs) /
                       static_cast<double>(span.ns - span.toleranceNs);
  // The last digit shown is the decade of the error's leading digit, as the
  // times show theirs.
  const int decade = error > 0 ? static_cast<int>(std::floor(std::log10(error))) : -3;
  const char* bound = span.minimum ? "<=" : "";
  if (decade < 0) return fmt::format("{}{:.{}f}バイト/秒", bound, rate, std::min(-decade, 3));
  const double step = std::pow(10.0, decade);
  return fmt::format("{}{:.0f}バイト/秒", bound, std::round(rate / step) * step);
}

}  // namespace lmr::view
