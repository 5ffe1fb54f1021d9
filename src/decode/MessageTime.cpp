// Message times from the capture's time model.
#include "decode/MessageTime.h"

#include <fmt/format.h>

#include <algorithm>

namespace lmr::decode {

std::string StartText(const MessageTime& t) {
  if (!t.start) return "-";
  const capture::TimeValue& shown = t.start->absolute ? t.start->absolute->time : t.start->relative;
  return (shown.minimum ? ">=" : "") + capture::TimeText(*t.start);
}

std::string ResponseText(const MessageTime& t) {
  if (!t.response) return {};
  // A span has no sign: the relative text without its "+".
  return (t.response->minimum ? ">=" : "") + capture::RelativeText(*t.response).substr(1);
}

MessageClock::MessageClock(const capture::CaptureInfo& info, const capture::TimeIndex& index)
    : info_(info), index_(index), hasTime_(index.HasTime()), walker_(index.WalkerAt(info, 0)) {}

int64_t MessageClock::OffsetOf(int32_t ring) const {
  const int64_t d = static_cast<int64_t>(ring) - info_.first;
  return d < 0 ? d + capture::kCaptureCapacity : d;
}

MessageTime MessageClock::Of(const Message& m, const Message* request) {
  MessageTime t;
  if (!hasTime_) return t;
  const int64_t at = OffsetOf(m.first);
  // Walking on is cheaper than a checkpoint's walk while the target is near.
  if (at >= walkerOffset_ && at - walkerOffset_ < capture::TimeIndex::kCheckpointSpacing) {
    const int64_t base = static_cast<int64_t>(info_.first) + walkerOffset_;
    walker_.Skip(static_cast<int32_t>(base % capture::kCaptureCapacity), at - walkerOffset_);
  } else {
    walker_ = index_.WalkerAt(info_, at);
  }
  walkerOffset_ = at;
  t.start = walker_.TimeAt(m.first);
  if (request && m.partner >= 0) {
    const int64_t from = std::min(OffsetOf(request->last) + 1, at);
    t.response = index_.Span(info_, from, at);
  }
  return t;
}

}  // namespace lmr::decode
