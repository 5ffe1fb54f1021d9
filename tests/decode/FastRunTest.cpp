// The decoders' fast runs against their record-by-record path: generated
// captures with random damage (row breaks, frame codes, kinds and bytes where
// the traffic has none), decoded as every protocol, whole and in random
// chunks, must give the same messages both ways.
#include <random>

#include "DecodeFixture.h"
#include "decode/StreamDecoder.h"

namespace lmr::test {
namespace {

class FastRunTest : public DecodeFixture {
 protected:
  // Changes about one record in `every` of the capture at random.
  void Damage(std::mt19937& rng, int every) {
    std::uniform_int_distribution<uint32_t> any;
    const int32_t n = info.last + 1;
    for (int32_t i = 0; i < n; ++i) {
      if (any(rng) % static_cast<uint32_t>(every) != 0) continue;
      uint32_t& code = info.ring[i].code;
      switch (any(rng) % 5) {
        case 0:  // row break
          code ^= 0x100u << 16;
          break;
        case 1:  // frame code
          code = (code & ~(7u << 25)) | ((any(rng) % 8) << 25);
          break;
        case 2:  // record kind
          code = (code & 0x0FFFFFFFu) | ((any(rng) % 16) << 28);
          break;
        case 3:  // byte (and the bytes the frame codes and the ASCII text use)
          code = (code & ~(0xFFu << 16)) |
                 ((any(rng) % 2 ? any(rng) % 256 : std::string_view(":\r\n\x02\x03")[any(rng) % 5])
                  << 16);
          break;
        default:  // NACK bit and other low bits
          code ^= any(rng) & 0xFFFFu;
          break;
      }
    }
  }
};

TEST_F(FastRunTest, FastRunsGiveTheMessagesOfTheRecordByRecordPath) {
  std::mt19937 rng(20240611);
  const decode::Protocol protocols[] = {decode::Protocol::kModbusRtu,
                                        decode::Protocol::kModbusAscii, decode::Protocol::kI2c,
                                        decode::Protocol::kSpi, decode::Protocol::kAsync};
  int round = 0;
  for (int32_t generated : {settings::kModbus, settings::kI2c, settings::kSpi, settings::kAsync}) {
    for (int every : {0, 200, 25, 4}) {
      for (bool lineStates : {false, true}) {
        SCOPED_TRACE(testing::Message() << "generated " << generated << ", damage 1 in " << every
                                        << ", line states " << lineStates);
        Generate(generated, 30000, lineStates);
        if (every > 0) Damage(rng, every);
        // Frame codes on some rounds: ASYNC then splits by them.
        if (++round % 2 == 0) {
          info.settings.frameCodes[0] = {1, 0x02, 0};
          info.settings.frameCodes[1] = {1, 0x03, 0};
          info.settings.frameCodes[3] = {1, '\n', 0};
        }
        for (decode::Protocol p : protocols) {
          SCOPED_TRACE(decode::ProtocolName(p));
          for (bool midStream : {false, true}) {
            decode::DecodeSettings fast = Settings(p);
            fast.startsMidStream = midStream;
            decode::DecodeSettings plain = fast;
            plain.recordByRecord = true;
            const std::vector<decode::Message> expected = decode::DecodeAll(info, plain);
            ASSERT_FALSE(expected.empty());
            // Whole, then in chunks of random length, as a live capture feeds them.
            std::vector<decode::Message> got = decode::DecodeAll(info, fast);
            ASSERT_EQ(got.size(), expected.size());
            for (size_t k = 0; k < got.size(); ++k) ASSERT_EQ(got[k], expected[k]) << k;
            auto decoder = decode::MakeDecoder(fast);
            got.clear();
            const int64_t total = info.last + 1;
            for (int64_t at = 0; at < total;) {
              const int64_t n = std::min<int64_t>(total - at, 1 + rng() % 300);
              decoder->Feed(info, static_cast<int32_t>(at), n, got);
              at += n;
            }
            decoder->Finish(got);
            ASSERT_EQ(got.size(), expected.size());
            for (size_t k = 0; k < got.size(); ++k) ASSERT_EQ(got[k], expected[k]) << k;
          }
        }
      }
    }
  }
}

TEST(BlockKindsTest, VectorComparesSortBlocksAsOneRecordAtATime) {
  std::mt19937 rng(7);
  std::vector<capture::CaptureRecord> records(64 + 3);
  constexpr std::array<decode::TopTest, 5> kTests{{
      {0xFF, 0x10}, {0xF1, 0x11}, {0xF0, 0x20}, {0xF0, 0xB0}, {0x00, 0x00}}};
  for (int round = 0; round < 2000; ++round) {
    for (auto& r : records) {
      // Mostly the kinds and flags the tests look for, now and then anything.
      const uint32_t top = rng() % 4 ? (rng() % 12) << 4 | (rng() % 2) | (rng() % 2 ? 0 : 0x0E)
                                     : rng() % 256;
      r.code = top << 24 | (rng() & 0xFFFFFF);
      r.address = rng();
    }
    // Any start: the records lie unaligned in the ring as well.
    const capture::CaptureRecord* block = records.data() + round % 4;
    const uint32_t lowBit = round % 2 ? 0x100 : 0;
    ASSERT_EQ(decode::ClassifyBlock(block, kTests, lowBit),
              decode::ClassifyBlockPlain(block, kTests, lowBit))
        << round;
  }
}

}  // namespace
}  // namespace lmr::test
