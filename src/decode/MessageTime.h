// The times a message row shows: when the message began, and for a MODBUS
// answer how long after its request, found from the capture's time
// checkpoints without walking the capture once per message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "capture/CaptureStore.h"
#include "capture/TimeIndex.h"
#include "decode/Message.h"

namespace lmr::decode {

struct MessageTime {
  // Nothing when the capture has no time (an SPI or I2C line without idle
  // items or stamps).
  std::optional<capture::RecordTime> start;
  // A MODBUS answer: from the end of its request's last character to the
  // start of its own first one.
  std::optional<capture::TimeValue> response;
};

// The message's start as a row shows it: the absolute time where a stamp
// gives one, else the time since the capture's first record, ">=" before it
// when some time went unrecorded; "-" when there is no time.
std::string StartText(const MessageTime& t);
// The response time in seconds with the digits its tolerance allows; empty
// for a message that answers none.
std::string ResponseText(const MessageTime& t);

// Finds the times of messages of one capture. Looks-ups that go forward
// (messages in number order) walk on from the last one; others start at the
// nearest checkpoint.
class MessageClock {
 public:
  // `index` is built over `info` and outlives the clock.
  MessageClock(const capture::CaptureInfo& info, const capture::TimeIndex& index);

  bool HasTime() const { return hasTime_; }
  // `request`: the message `m.partner` names, where `m` answers one.
  MessageTime Of(const Message& m, const Message* request = nullptr);

 private:
  int64_t OffsetOf(int32_t ring) const;

  const capture::CaptureInfo& info_;
  const capture::TimeIndex& index_;
  bool hasTime_;
  capture::TimeWalker walker_;
  int64_t walkerOffset_ = 0;
};

}  // namespace lmr::decode
