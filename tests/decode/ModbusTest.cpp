// MODBUS frames: every function in request and response, exceptions, check
// codes against the instrument's marks, framing by marks and by silence, ASCII.
#include <gmock/gmock.h>

#include "DecodeFixture.h"

namespace lmr::test {
namespace {

using decode::Status;
using ::testing::HasSubstr;

class ModbusTest : public DecodeFixture {};

// Each case pairs one function's request with its response, and both go through the same script
// and checks. Every case uses slave address 0x11, which is why each row's address column must read
// "17". Two-byte fields read big-endian: for example, 0x00 0x13 gives start 19 and 0x00 0x25 gives
// quantity 37.
TEST_F(ModbusTest, EveryFunctionInRequestAndResponseIsPairedAndNamed) {
  struct Case {
    std::vector<uint8_t> request, response;
    const char* requestText;
    const char* responseText;
  };
  const Case cases[] = {
      {{0x11, 0x01, 0x00, 0x13, 0x00, 0x25},
       {0x11, 0x01, 0x05, 0xCD, 0x6B, 0xB2, 0x0E, 0x1B},
       "Read Coils (request): start 19, quantity 37",
       "Read Coils (response): byte count 5, values CD 6B B2 0E 1B"},
      {{0x11, 0x02, 0x00, 0xC4, 0x00, 0x16},
       {0x11, 0x02, 0x03, 0xAC, 0xDB, 0x35},
       "Read Discrete Inputs (request): start 196, quantity 22",
       "Read Discrete Inputs (response): byte count 3, values AC DB 35"},
      {{0x11, 0x03, 0x00, 0x6B, 0x00, 0x03},
       {0x11, 0x03, 0x06, 0x02, 0x2B, 0x00, 0x00, 0x00, 0x64},
       "Read Holding Registers (request): start 107, quantity 3",
       "Read Holding Registers (response): byte count 6, values 022B 0000 0064"},
      {{0x11, 0x04, 0x00, 0x08, 0x00, 0x01},
       {0x11, 0x04, 0x02, 0x00, 0x0A},
       "Read Input Registers (request): start 8, quantity 1",
       "Read Input Registers (response): byte count 2, values 000A"},
      {{0x11, 0x05, 0x00, 0xAC, 0xFF, 0x00},
       {0x11, 0x05, 0x00, 0xAC, 0xFF, 0x00},
       "Write Single Coil (request): address 172, value FF00",
       "Write Single Coil (response): address 172, value FF00"},
      {{0x11, 0x06, 0x00, 0x01, 0x00, 0x03},
       {0x11, 0x06, 0x00, 0x01, 0x00, 0x03},
       "Write Single Register (request): address 1, value 0003",
       "Write Single Register (response): address 1, value 0003"},
      {{0x11, 0x0F, 0x00, 0x13, 0x00, 0x0A, 0x02, 0xCD, 0x01},
       {0x11, 0x0F, 0x00, 0x13, 0x00, 0x0A},
       "Write Multiple Coils (request): start 19, quantity 10, byte count 2, values CD 01",
       "Write Multiple Coils (response): start 19, quantity 10"},
      {{0x11, 0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x01, 0x02},
       {0x11, 0x10, 0x00, 0x01, 0x00, 0x02},
       "Write Multiple Registers (request): start 1, quantity 2, byte count 4, values 000A 0102",
       "Write Multiple Registers (response): start 1, quantity 2"},
      {{0x11, 0x17, 0x00, 0x03, 0x00, 0x06, 0x00, 0x0E, 0x00, 0x03, 0x06, 0x00, 0xFF, 0x00, 0xFF,
        0x00, 0xFF},
       {0x11, 0x17, 0x04, 0x00, 0xFE, 0x0A, 0xCD},
       "Read/Write Multiple Registers (request): read start 3, read quantity 6, write start 14, "
       "write quantity 3, byte count 6, values 00FF 00FF 00FF",
       "Read/Write Multiple Registers (response): byte count 4, values 00FE 0ACD"},
      {{0x11, 0x16, 0x00, 0x04, 0x00, 0xF2, 0x00, 0x25},
       {0x11, 0x16, 0x00, 0x04, 0x00, 0xF2, 0x00, 0x25},
       "Mask Write Register (request): address 4, AND mask 00F2, OR mask 0025",
       "Mask Write Register (response): address 4, AND mask 00F2, OR mask 0025"},
      {{0x11, 0x08, 0x00, 0x00, 0xA5, 0x37},
       {0x11, 0x08, 0x00, 0x00, 0xA5, 0x37},
       "Diagnostics (request): sub-function 0, data A5 37",
       "Diagnostics (response): sub-function 0, data A5 37"},
      {{0x11, 0x11},
       {0x11, 0x11, 0x02, 0x01, 0xFF},
       "Report Slave ID (request)",
       "Report Slave ID (response): byte count 2, data 01 FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requestText);
    // The capture is scripted afresh for each case, with an idle item after each frame so that
    // silence ends it. The request goes out as SD and the answer comes back as RD.
    Script(settings::kModbus).Rtu(kSd, c.request).Idle(10).Rtu(kRd, c.response).Idle(10);
    Decode();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_THAT(rows[0].summary, HasSubstr(c.requestText));
    EXPECT_THAT(rows[1].summary, HasSubstr(c.responseText));
    EXPECT_THAT(rows[1].summary, HasSubstr("reply to #0"));
    // A partner of -1 marks a message that answers nothing. The response's partner is the index of
    // the request it answers, here message 0.
    EXPECT_EQ(messages[0].partner, -1);
    EXPECT_EQ(messages[1].partner, 0);
    for (const auto& r : rows) {
      EXPECT_EQ(r.address, "17");
      EXPECT_EQ(r.status, "正常");
      EXPECT_THAT(r.summary, HasSubstr("CRC OK"));
    }
    EXPECT_EQ(rows[0].direction, "SD");
    EXPECT_EQ(rows[1].direction, "RD");
    // Rtu adds two CRC bytes after the given bytes, and first and last are inclusive record
    // indexes. So a 6-byte request spans records 0..7, and the 2-byte Report Slave ID request
    // spans records 0..3.
    EXPECT_EQ(messages[0].first, 0);
    EXPECT_EQ(messages[0].last, static_cast<int32_t>(c.request.size()) + 1);
  }
}

// 0x83 is function 0x03 with its high bit set. The pairing still finds the Read Holding Registers
// request, and exception code 0x02 is named from the table.
TEST_F(ModbusTest, ExceptionAnswersItsRequest) {
  Script(settings::kModbus)
      .Rtu(kSd, {0x0A, 0x03, 0x00, 0x10, 0x00, 0x01})
      .Idle(10)
      .Rtu(kRd, {0x0A, 0x83, 0x02})
      .Idle(10);
  Decode();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].partner, 0);
  EXPECT_EQ(messages[1].function, 0x83);
  EXPECT_THAT(rows[1].summary,
              HasSubstr("Exception of Read Holding Registers: Illegal Data Address"));
  // The three payload bytes come first, and the two CRC bytes follow after the space.
  EXPECT_THAT(rows[1].data, ::testing::StartsWith("0A 83 02 "));
  // An exception is a well-formed frame, so its status stays good.
  EXPECT_EQ(messages[1].StatusOf(), Status::kGood);
}

// The function codes match, but the slave addresses 1 and 2 differ, so the answer gets no partner.
TEST_F(ModbusTest, AnswerFromAnotherSlaveIsNotPaired) {
  Script(settings::kModbus)
      .Rtu(kSd, {0x01, 0x03, 0x00, 0x10, 0x00, 0x01})
      .Idle(10)
      .Rtu(kRd, {0x02, 0x03, 0x02, 0x00, 0x01})
      .Idle(10);
  Decode();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].partner, -1);
}

// The instrument's mark (4 good, 5 bad, 0 none in this table) is reported beside a CRC recomputed
// by the decoder. The status follows only the recomputed CRC: in the last case the mark says good,
// but the status is still kBadCheck.
TEST_F(ModbusTest, CheckCodeIsRecomputedBesideTheInstrumentsMark) {
  struct Case {
    const char* name;
    uint32_t mark;
    bool badCrc;
    Status status;
    decode::InstrumentMark instrument;
    const char* text;
  };
  const Case cases[] = {
      {"marked good", 4, false, Status::kGood, decode::kMarkGood, "CRC OK (instrument OK)"},
      {"marked bad", 5, true, Status::kBadCheck, decode::kMarkBad, "CRC NG (instrument NG)"},
      {"unmarked bad", 0, true, Status::kBadCheck, decode::kMarkNone, "CRC NG"},
      {"marked good, CRC bad", 4, true, Status::kBadCheck, decode::kMarkGood,
       "CRC NG (instrument OK)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script(settings::kModbus)
        .Rtu(kSd, {0x05, 0x06, 0x00, 0x01, 0x12, 0x34}, c.mark, c.badCrc)
        .Idle(10);
    Decode();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].StatusOf(), c.status);
    EXPECT_EQ(messages[0].Mark(), c.instrument);
    EXPECT_THAT(rows[0].summary, HasSubstr(c.text));
    // The row's bad flag is set for every status other than kGood.
    EXPECT_EQ(rows[0].bad, c.status != Status::kGood);
  }
}

// The answer pairs with message 1, the request from slave 2, not with the earlier request from
// slave 1.
TEST_F(ModbusTest, InstrumentMarksSplitFramesWithoutSilence) {
  // No idle items at all: the marks on each frame's check bytes end it.
  Script(settings::kModbus)
      .Rtu(kSd, {0x01, 0x06, 0x00, 0x01, 0x00, 0x05}, 4)
      .Rtu(kSd, {0x02, 0x06, 0x00, 0x01, 0x00, 0x06}, 4)
      .Rtu(kRd, {0x02, 0x06, 0x00, 0x01, 0x00, 0x06}, 4);
  Decode();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].address, 1);
  EXPECT_EQ(messages[1].address, 2);
  EXPECT_EQ(messages[2].partner, 1);
  for (const auto& m : messages) EXPECT_EQ(m.StatusOf(), Status::kGood);
}

// The marked frame covers records 0..7 (6 bytes plus CRC), so the framing error opens a new
// message at record 8. That message has no check bytes before the capture ends, so its status
// reports the cut while the error survives as a flag.
TEST_F(ModbusTest, ErrorAfterAMarkedFrameBelongsToTheNext) {
  Script(settings::kModbus)
      .Rtu(kSd, {0x01, 0x06, 0x00, 0x01, 0x00, 0x05}, 4)
      .Error(kSd, capture::kErrFE)
      .Bytes(kSd, {0x06, 0x00});
  Decode();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].StatusOf(), Status::kGood);
  EXPECT_EQ(messages[1].first, 8);
  EXPECT_EQ(messages[1].StatusOf(), Status::kCutAtEnd);
  EXPECT_TRUE(messages[1].flags & decode::kFlagErrorInside);
}

// Unit 4 counts tenths of a millisecond (Idle(100, 4) is 10.0 ms in the timing tests), so 4.1 ms
// splits the frames and 3.9 ms does not. In unit 1, 5 splits and 2 does not. A single unit-2 step
// also lies above the 4.01 ms threshold.
TEST_F(ModbusTest, RtuFramesAreSplitByThreeAndAHalfCharacterSilence) {
  // 9600 bit/s, 11 bits a character: 3.5 characters last 4.01 ms.
  struct Case {
    uint32_t idleValue, unit;
    size_t messages;
  };
  const Case cases[] = {{5, 1, 2}, {2, 1, 1}, {41, 4, 2}, {39, 4, 1}, {1, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.idleValue << " in unit " << c.unit);
    Script(settings::kModbus)
        .Rtu(kSd, {0x01, 0x06, 0x00, 0x01, 0x00, 0x05})
        .Idle(c.idleValue, c.unit)
        .Rtu(kSd, {0x02, 0x06, 0x00, 0x01, 0x00, 0x06})
        .Idle(100);
    Decode();
    ASSERT_EQ(messages.size(), c.messages);
    // Two frames run together fail their check.
    EXPECT_EQ(messages[0].StatusOf(), c.messages == 2 ? Status::kGood : Status::kBadCheck);
  }
}

// The LRC is the two's complement of the byte sum. 0x11+0x03+0x6B+0x03 = 0x82, which gives 0x7E,
// the last byte shown in the data.
TEST_F(ModbusTest, AsciiFramesCarryTheirLrc) {
  // The trailing true on the third frame makes its LRC fail the check, as rows[2] expects.
  Script(settings::kModbus)
      .Ascii(kSd, {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03})
      .Ascii(kRd, {0x11, 0x03, 0x02, 0x00, 0x64})
      .Ascii(kSd, {0x11, 0x06, 0x00, 0x01, 0x00, 0x03}, true);
  // ASCII framing is chosen at decode time, not by the script.
  Decode(decode::Protocol::kModbusAscii);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_THAT(rows[0].summary,
              HasSubstr("Read Holding Registers (request): start 107, quantity 3; LRC OK"));
  EXPECT_EQ(rows[0].data, "11 03 00 6B 00 03 7E");
  EXPECT_EQ(messages[1].partner, 0);
  EXPECT_THAT(rows[1].summary, HasSubstr("values 0064"));
  EXPECT_EQ(messages[2].StatusOf(), Status::kBadCheck);
  EXPECT_THAT(rows[2].summary, HasSubstr("LRC NG"));
}

TEST_F(ModbusTest, ErrorsAndTheCapturesEndAreShown) {
  auto script = Script(settings::kModbus);
  // The parity error falls inside the request, after its first two bytes. The data column shows it
  // inline as "!PE" between the bytes.
  script.Bytes(kSd, {0x01, 0x03}).Error(kSd, capture::kErrPE).Bytes(kSd, {0x00, 0x01, 0x00, 0x01});
  // The answer stops after its byte count and has neither data nor CRC, so the capture's end cuts
  // it.
  script.Idle(10).Bytes(kRd, {0x01, 0x03, 0x02});
  Decode();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].StatusOf(), Status::kErrorInside);
  EXPECT_THAT(rows[0].data, HasSubstr("01 03 !PE 00"));
  EXPECT_EQ(messages[1].StatusOf(), Status::kCutAtEnd);
  EXPECT_EQ(rows[1].status, "末尾欠け");
  // Even cut short, the answer's head names its request.
  EXPECT_EQ(messages[1].partner, 0);
}

}  // namespace
}  // namespace lmr::test
