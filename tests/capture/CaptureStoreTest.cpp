// The capture record store: counting, wrapping, item decoding and head search.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "capture/CaptureStore.h"

namespace lmr::capture {
namespace {

constexpr int32_t kCap = kCaptureCapacity;

class CaptureStoreTest : public testing::Test {
 protected:
  void SetUp() override { Clear(*info); }
  // Writes records with these `hi` halves from index `at` on (wrapping).
  void Put(int32_t at, const std::vector<uint32_t>& his) {
    for (uint32_t hi : his) {
      info->ring[at] = CaptureRecord{hi << 16, 0};
      at = NextIndex(at);
    }
  }
  std::unique_ptr<CaptureInfo> info = std::make_unique<CaptureInfo>();
};

TEST_F(CaptureStoreTest, RecordCount) {
  struct Case {
    bool wrapped;
    int32_t from, to;
    int64_t count;
  };
  const Case cases[] = {
      {false, 0, -1, 0},
      {false, 0, 0, 1},
      {true, 5, 5, kCap},
      {false, 0, 9, 10},
      {true, 10, 9, kCap},
      {true, kCap - 2, 1, 4},
      {false, 7, kCap - 1, kCap - 7},
  };
  for (const auto& c : cases) {
    info->wrapped = c.wrapped;
    EXPECT_EQ(RecordCount(*info, c.from, c.to), c.count) << c.from << ".." << c.to;
  }
}

TEST_F(CaptureStoreTest, AppendWrapsAtTheCapacity) {
  Append(*info, 0x10410000u, 5);
  FinishBatch(*info);
  EXPECT_EQ(info->first, 0);
  EXPECT_EQ(info->last, 0);
  EXPECT_FALSE(info->wrapped);
  EXPECT_EQ(info->ring[0].address, 5u);

  // As if the ring had been filled: the next append is the 67,109,865th.
  info->last = kCap - 1;
  Append(*info, 0x20420000u, 7);
  EXPECT_TRUE(info->wrapped);
  EXPECT_EQ(info->last, 0);
  EXPECT_EQ(info->ring[0].code, 0x20420000u);
  FinishBatch(*info);
  EXPECT_EQ(info->first, 1);
  EXPECT_EQ(RecordCount(*info, info->first, info->last), kCap);

  Clear(*info);
  EXPECT_EQ(info->last, -1);
  EXPECT_EQ(info->first, 0);
  EXPECT_FALSE(info->wrapped);
  EXPECT_EQ(info->saveLast, -1);
}

TEST_F(CaptureStoreTest, DecodeIdleAcrossTheRingEnd) {
  Put(kCap - 2, {0x5301, 0x6234, 0x6567});
  IdleValue v = DecodeIdle(*info, kCap - 2);
  EXPECT_EQ(v.value, 0x01234567u);
  EXPECT_EQ(v.unit, 3u);
}

TEST_F(CaptureStoreTest, DecodeStampFormats) {
  struct Case {
    std::vector<uint32_t> his;
    uint32_t format, date, time;
  };
  // 2024-01-31 23:59:59 and 12-31 23:59:58.99.
  const Case cases[] = {
      {{0x7124, 0x8071, 0x88EC, 0x8D90}, 1, 0x240131, 0x23595900},
      {{0x7424, 0x8071, 0x88EC, 0x8D90}, 4, 0x240131, 0x23595900},
      {{0x724B, 0x818E, 0x8CD8, 0x8990}, 2, 0x1231, 0x23595899},
      {{0x754B, 0x818E, 0x8CD8, 0x8990}, 5, 0x1231, 0x23595899},
  };
  for (const auto& c : cases) {
    Put(100, c.his);
    StampValue s = DecodeStamp(*info, 100);
    EXPECT_EQ(s.format, c.format);
    EXPECT_EQ(s.date, c.date) << std::hex << s.date;
    EXPECT_EQ(s.time, c.time) << std::hex << s.time;
  }
  for (uint32_t f : {0u, 6u, 15u}) {
    Put(100, {0x7000u | (f << 8) | 0x24, 0x8071, 0x88EC, 0x8D90});
    uint32_t date = 0xAAAA, time = 0xBBBB;
    EXPECT_EQ(DecodeStamp(*info, 100, date, time), f);
    EXPECT_EQ(date, 0xAAAAu);
    EXPECT_EQ(time, 0xBBBBu);
  }
}

TEST_F(CaptureStoreTest, FindItemHead) {
  // 0 SD data, 1 stamp head, 2-4 continuations, 5 I2C condition, 6 idle head.
  Put(0, {0x1041, 0x7124, 0x8071, 0x88EC, 0x8D90, 0x9001, 0x5301, 0x6000, 0x6000});
  EXPECT_EQ(FindItemHead(*info, 4), 1);
  EXPECT_EQ(FindItemHead(*info, 5), 1);  // a condition is skipped
  EXPECT_EQ(FindItemHead(*info, 8), 6);
  EXPECT_EQ(FindItemHead(*info, 0), 0);
  // Nothing but continuations down to 0: an unwrapped store stops there.
  Put(0, {0x8000, 0x8000, 0x8000});
  EXPECT_EQ(FindItemHead(*info, 2), 0);
  // A wrapped store goes on from the ring's end.
  info->wrapped = true;
  Put(kCap - 1, {0xB123});
  EXPECT_EQ(FindItemHead(*info, 2), kCap - 1);
}

TEST_F(CaptureStoreTest, IndexOfAddressUsesTheReferenceRecord) {
  Put(0, {0x1041, 0x1042, 0x1043, 0x1044, 0x1045, 0x1046});
  info->ring[2].address = 1000;
  EXPECT_EQ(IndexOfAddress(*info, 2, 1003), 5);
  EXPECT_EQ(IndexOfAddress(*info, 2, 998), 0);
  // An address before the reference's that lands below index 0 comes in from
  // the ring's end.
  info->wrapped = true;
  Put(kCap - 3, {0x2041, 0x2042, 0x2043});
  EXPECT_EQ(IndexOfAddress(*info, 2, 997), kCap - 1);
}

}  // namespace
}  // namespace lmr::capture
