// Message times: each message's start from the capture's time model and a
// MODBUS answer's delay after its request, computed by hand for small
// captures, and the same times whatever order the rows are asked in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DecodeFixture.h"
#include "capture/TimeIndex.h"
#include "decode/MessageTime.h"

namespace lmr::test {
namespace {

// A time-only stamp item as the instrument writes it (BCD digits).
void TimeStamp(capture::CaptureInfo& info, uint32_t hour, uint32_t minute, uint32_t second,
               uint32_t hundredths) {
  const uint32_t his[] = {
      capture::kKindStampHead << 12 | 5u << 8,
      capture::kKindStampCont << 12 | (hour & 0x3F) << 2 | ((minute >> 5) & 3),
      capture::kKindStampCont << 12 | (minute & 0x1F) << 7 | (second & 0x7F),
      capture::kKindStampCont << 12 | (hundredths & 0xFF) << 4,
  };
  for (uint32_t hi : his) capture::Append(info, hi << 16, 0);
}

struct Expected {
  std::string time;
  std::string response;
};

struct Case {
  const char* name;
  int32_t protocol;
  std::function<void(CaptureScript&, capture::CaptureInfo&)> build;
  std::vector<Expected> expected;
};

class MessageTimeTest : public DecodeFixture {
 protected:
  // Decodes and finds every message's times in number order, as the command
  // line does.
  std::vector<Expected> Times() {
    Decode();
    EXPECT_TRUE(index.Build(info));
    decode::MessageClock clock(info, index);
    std::vector<Expected> got;
    for (const decode::Message& m : messages) {
      const decode::Message* request =
          m.partner >= 0 ? &messages[static_cast<size_t>(m.partner)] : nullptr;
      const auto row =
          decode::DescribeMessage(info, settings, m, std::ssize(got), clock.Of(m, request));
      got.push_back({row.time, row.responseTime});
    }
    return got;
  }

  capture::TimeIndex index;
};

TEST_F(MessageTimeTest, StartAndResponseTimesComputedByHand) {
  // MODBUS RTU 9600 8E1: 11 bits, 1.1458 ms a character, a bit 0.104 ms.
  // ASYNC 9600 8N1: 10 bits, 1.0417 ms a character.
  const Case cases[] = {
      {"MODBUS request, answer 10.0 ms after it, a second request",
       settings::kModbus,
       [](CaptureScript& s, capture::CaptureInfo& info) {
         info.settings.baudRate = 9600;
         info.settings.modbusOptions = 1 | 2 << 2;
         s.Rtu(kSd, {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}, 4).Idle(100, 4);
         s.Rtu(kRd, {0x11, 0x03, 0x02, 0x00, 0x2A}, 4).Idle(25, 4);
         s.Rtu(kSd, {0x11, 0x06, 0x00, 0x01, 0x00, 0x03}, 4);
       },
       // 8 characters = 9.1667 ms, then 10.0 ms (± 0.1 ms and a bit): 19.1667 ms;
       // 7 more = 8.0208 ms and 2.5 ms: 29.6875 ms (± 0.2 ms and a bit: 0.1 ms digits).
       {{"+0.0000", ""}, {"+0.0192", "0.0100"}, {"+0.0297", ""}}},
      {"an exception answer straight after its request, no idle item",
       settings::kModbus,
       [](CaptureScript& s, capture::CaptureInfo& info) {
         info.settings.baudRate = 9600;
         info.settings.modbusOptions = 1 | 2 << 2;
         s.Rtu(kSd, {0x12, 0x06, 0x00, 0x01, 0x00, 0x03}, 4);
         s.Rtu(kRd, {0x12, 0x86, 0x02}, 4);
       },
       // The answer's first character follows the request's last: no gap.
       {{"+0.0000", ""}, {"+0.0092", "0.0000"}}},
      {"ASYNC split by an idle gap, after a time stamp",
       settings::kAsync,
       [](CaptureScript& s, capture::CaptureInfo& info) {
         info.settings.baudRate = 9600;
         info.settings.charFormat = 8 | 1 << 4 | 1 << 9;
         info.settings.frameGapTime = 50;  // 5 ms
         TimeStamp(info, 0x12, 0x00, 0x00, 0x50);
         s.Text(kSd, "AB").Idle(250).Text(kRd, "OK");
       },
       // 12:00:00.50 (± 10 ms), two characters (2.08 ms) and 250 ms later.
       {{"12:00:00.50", ""}, {"12:00:00.75", ""}}},
      {"SPI without a clock: only idle items count, lower bounds",
       settings::kSpi,
       [](CaptureScript& s, capture::CaptureInfo&) {
         s.Idle(3).Data(kSd, 0x9F, 0, false, 0x0100).Data(kSd, 0x00, 0, false, 0xEF00);
         s.Idle(5).Data(kSd, 0x05, 0, false, 0x0200);
       },
       {{"+0.003", ""}, {">=+0.008", ""}}},
      {"SPI without a clock or idle items: no time at all",
       settings::kSpi,
       [](CaptureScript& s, capture::CaptureInfo&) {
         s.Data(kSd, 0x9F).LineChange(0, 1).Data(kSd, 0x05);
       },
       {{"-", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The script starts the capture afresh with the generator's settings.
    CaptureScript script(info, c.protocol);
    c.build(script, info);
    const auto got = Times();
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].time, c.expected[i].time) << i;
      EXPECT_EQ(got[i].response, c.expected[i].response) << i;
    }
  }
}

TEST_F(MessageTimeTest, AnyOrderOfLookUpsGivesTheTimeModelsTimes) {
  Generate(settings::kModbus, 3 * capture::TimeIndex::kCheckpointSpacing + 777);
  Decode();
  ASSERT_GT(messages.size(), 100u);
  ASSERT_TRUE(index.Build(info));
  std::vector<std::string> expected;
  for (const decode::Message& m : messages) {
    const int64_t offset = capture::RecordCount(info, info.first, m.first) - 1;
    expected.push_back(capture::TimeText(index.TimeOf(info, offset)));
  }
  decode::MessageClock forward(info, index);
  decode::MessageClock backward(info, index);
  for (size_t i = 0; i < messages.size(); ++i) {
    const size_t j = messages.size() - 1 - i;
    EXPECT_EQ(capture::TimeText(*forward.Of(messages[i]).start), expected[i]) << i;
    EXPECT_EQ(capture::TimeText(*backward.Of(messages[j]).start), expected[j]) << j;
  }
}

}  // namespace
}  // namespace lmr::test
