// ASYNC messages by frame codes and by idle gaps, and the pass over a whole
// capture: chunked feeding, cancelling, the wrapped ring, character time.
#include <gmock/gmock.h>

#include "DecodeFixture.h"
#include "decode/CharacterTime.h"
#include "decode/MessageIndex.h"
#include "support/Doubles.h"

namespace lmr::test {
namespace {

using decode::Status;

class AsyncTest : public DecodeFixture {};

TEST_F(AsyncTest, FrameCodesSplitEachDirectionAndKeepTheOrderOfStarts) {
  auto script = Script(settings::kAsync);
  auto& codes = info.settings.frameCodes;
  codes[0] = {1, 0x02, 0};  // SD start STX
  codes[1] = {1, 0x03, 0};  // SD end ETX
  codes[3] = {1, '\n', 0};  // RD end LF
  // The RD answer begins while SD's message is still open and ends first.
  script
      .Text(kSd,
            "\x02"
            "AB")
      .Text(kRd, "OK\r\n")
      .Text(kSd, "C\x03");
  script.Idle(500).Text(kSd, "xy\x02Q\x03").Text(kRd, "N");
  Decode();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].summary, "5 bytes \"\\x02ABC\\x03\"");
  EXPECT_EQ(rows[0].direction, "SD");
  EXPECT_EQ(rows[1].summary, "4 bytes \"OK\\r\\n\"");
  EXPECT_EQ(rows[1].data, "4F 4B 0D 0A");
  EXPECT_EQ(rows[1].direction, "RD");
  // Codes, not gaps, frame these directions: "xy" after ETX is a message of its own.
  EXPECT_EQ(rows[2].summary, "2 bytes \"xy\"");
  EXPECT_EQ(rows[3].summary, "3 bytes \"\\x02Q\\x03\"");
  EXPECT_EQ(messages[4].StatusOf(), Status::kCutAtEnd);
  EXPECT_EQ(rows[4].summary, "1 byte \"N\"");
}

TEST_F(AsyncTest, IdleGapsAtLeastTheFrameGapTimeSplitMessages) {
  auto script = Script(settings::kAsync);
  info.settings.frameGapTime = 50;  // 5 ms
  script.Text(kSd, "AT\r").Idle(5).Text(kSd, "AT").Idle(4).Text(kSd, "Z").Idle(1, 2);
  script.Text(kRd, "OK").Error(kRd, capture::kErrFE).Text(kSd, "Q").Idle(9);
  Decode();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].summary, "3 bytes \"AT\\r\"");
  EXPECT_EQ(rows[1].summary, "3 bytes \"ATZ\"");
  // The other side starting to talk ends a message as well.
  EXPECT_EQ(rows[2].summary, "3 bytes \"OK<FE>\"");
  EXPECT_EQ(messages[2].StatusOf(), Status::kErrorInside);
  EXPECT_EQ(rows[3].summary, "1 byte \"Q\"");
  EXPECT_EQ(messages[3].StatusOf(), Status::kGood);
}

TEST_F(AsyncTest, FeedingInChunksGivesTheSameMessagesAsOnePass) {
  // Chunks of one record take the slow path for every record and assemble
  // idle items across feeds; long chunks take the fast runs.
  for (int32_t protocol : {settings::kModbus, settings::kI2c, settings::kSpi, settings::kAsync}) {
    SCOPED_TRACE(protocol);
    Generate(protocol, 5000, true);
    Decode();
    ASSERT_GT(messages.size(), 100u);
    const int64_t total = info.last + 1;
    for (int64_t chunk : {1, 2, 3, 7, 4096}) {
      SCOPED_TRACE(chunk);
      auto decoder = decode::MakeDecoder(settings);
      std::vector<decode::Message> out;
      for (int64_t at = 0; at < total; at += chunk)
        decoder->Feed(info, static_cast<int32_t>(at), std::min(chunk, total - at), out);
      decoder->Finish(out);
      ASSERT_EQ(out.size(), messages.size());
      EXPECT_EQ(decoder->Emitted(), static_cast<int64_t>(out.size()));
      for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], messages[i]) << i;
    }
  }
}

TEST_F(AsyncTest, CancelStopsThePassAndKeepsWhatWasHandedOver) {
  Generate(settings::kModbus, 3 << 20);
  std::atomic<bool> cancel{false};
  int64_t got = 0;
  RecordingProgress progress;
  const bool done = decode::DecodeCapture(
      info, Settings(),
      [&](std::span<const decode::Message> batch) {
        got += static_cast<int64_t>(batch.size());
        cancel = true;
      },
      &cancel, &progress);
  EXPECT_FALSE(done);
  EXPECT_GT(got, 0);
  EXPECT_EQ(progress.positions.back(), 33);
  EXPECT_LT(got, static_cast<int64_t>(decode::DecodeAll(info, Settings()).size()));
}

TEST_F(AsyncTest, GeneratedModbusCaptureDecodesAsGenerated) {
  Generate(settings::kModbus, 20000);
  Decode();
  ASSERT_GT(messages.size(), 100u);
  int64_t good = 0, bad = 0;
  for (const auto& m : messages) {
    // The generator marks its bad frames and spoils their CRC together.
    if (m.StatusOf() == Status::kBadCheck) {
      ++bad;
      EXPECT_EQ(m.Mark(), decode::kMarkBad);
    }
    if (m.Mark() == decode::kMarkBad) {
      EXPECT_TRUE(m.flags & decode::kFlagBadCheck);
    }
    if (m.StatusOf() == Status::kGood) {
      ++good;
      EXPECT_EQ(m.function, 0x03);
      EXPECT_EQ(m.Mark(), decode::kMarkGood);
    }
  }
  EXPECT_GT(bad, 0);
  EXPECT_GT(good, static_cast<int64_t>(messages.size()) * 3 / 4);
}

TEST_F(AsyncTest, WrappedRingCutsTheFirstMessageAndReadsAcrossIndexZero) {
  auto script = Script(settings::kModbus);
  // Pretend the ring is nearly full: the next record goes 7 before the end.
  info.last = capture::kCaptureCapacity - 8;
  script.Bytes(kSd, {0x00, 0x01});  // the tail of a frame whose head was overwritten
  script.Idle(10);
  script.Rtu(kRd, {0x07, 0x06, 0x00, 0x02, 0x00, 0x09});  // runs over index 0
  script.Idle(10);
  capture::FinishBatch(info);
  ASSERT_TRUE(info.wrapped);
  info.first = capture::kCaptureCapacity - 7;
  info.wrapped = true;
  auto s = Settings();
  EXPECT_TRUE(s.startsMidStream);
  // Feed exactly the records written, as a live pass would.
  auto decoder = decode::MakeDecoder(s);
  std::vector<decode::Message> out;
  decoder->Feed(info, info.first, capture::RecordCount(info, info.first, info.last), out);
  decoder->Finish(out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].StatusOf(), Status::kCutAtStart);
  EXPECT_EQ(out[1].first, capture::kCaptureCapacity - 2);
  EXPECT_EQ(out[1].last, 5);
  EXPECT_EQ(out[1].StatusOf(), Status::kGood);
  const auto row = decode::DescribeMessage(info, s, out[1], 1);
  EXPECT_THAT(row.data, ::testing::StartsWith("07 06 00 02 00 09 "));
}

TEST(CharacterTimeTest, SilencesFollowTheLineSettings) {
  struct Case {
    int32_t protocol;
    int32_t baud;
    uint16_t modbusOptions;
    int64_t silenceNs;
  };
  // 3.5 characters of 11 bits (RTU: 8 data bits, parity or a second stop bit)
  // up to 19200 bit/s, 1.75 ms above; nothing without a speed.
  const Case cases[] = {
      {settings::kModbus, 9600, 1, 4010416},
      {settings::kModbus, 19200, 1 | (2 << 2), 2005208},
      {settings::kModbus, 38400, 1, 1750000},
      {settings::kModbus, 0, 1, 0},
  };
  for (const Case& c : cases) {
    settings::MeasurementSettings s;
    s.protocol = c.protocol;
    s.baudRate = c.baud;
    s.modbusOptions = c.modbusOptions;
    EXPECT_EQ(decode::ModbusSilenceNs(s), c.silenceNs) << c.baud;
  }
  settings::MeasurementSettings s;
  s.model = settings::kModel10A;
  s.frameGapTime = 25;
  EXPECT_EQ(decode::FrameGapNs(s), 25000000);
}

}  // namespace
}  // namespace lmr::test

namespace lmr::test {
namespace {

TEST(MessageIndexTest, AppendsAcrossBlocksAndClearKeepsThemForReuse) {
  decode::MessageIndex index;
  std::vector<decode::Message> batch(decode::MessageIndex::kBlockSize / 3 + 7);
  for (int round = 0; round < 2; ++round) {
    index.Clear();
    int32_t n = 0;
    for (int k = 0; k < 4; ++k) {
      for (auto& m : batch) m.first = n++;
      index.Append(batch);
    }
    ASSERT_EQ(index.Size(), n);
    for (int64_t i : {int64_t{0}, decode::MessageIndex::kBlockSize - 1,
                      decode::MessageIndex::kBlockSize, int64_t{n} - 1})
      EXPECT_EQ(index[i].first, i);
  }
}

}  // namespace
}  // namespace lmr::test
