// Data-block decoding: both dialects, the address counter, MODBUS marks, the
// periodic automatic-save test and the reception progress rule.
#include <gtest/gtest.h>

#include <vector>

#include "SimDataBlock.h"
#include "link/DataBlock.h"

namespace lmr::link {
namespace {

using capture::CaptureInfo;
using capture::Ring;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

struct DataBlockTest : ::testing::Test {
  CaptureInfo info;
  BlockDecoder decoder;

  bool Decode(int32_t model, const std::string& block, bool autoSave = false) {
    return DecodeDataBlock(model, info, autoSave, Bytes(block), block.size(), decoder);
  }
};

TEST_F(DataBlockTest, TextDialectNarrowItemsTakeTheHighHalfAndCountAddresses) {
  info.wideRecords = false;
  ASSERT_TRUE(Decode(100, sim::TextDataBlock(7, {0x10, 0x41, 0x20, 0x42})));
  ASSERT_EQ(info.last, 1);
  EXPECT_EQ(Ring()[0].code, 0x10410000u);
  EXPECT_EQ(Ring()[0].address, 7u);
  EXPECT_EQ(Ring()[1].code, 0x20420000u);
  EXPECT_EQ(Ring()[1].address, 8u);
}

TEST_F(DataBlockTest, FramedDialectWideItemsAreBigEndian) {
  info.wideRecords = true;
  info.settings.protocol = settings::kAsync;
  ASSERT_TRUE(Decode(120, sim::FramedDataBlock(100, {0x10, 0x41, 0x0F, 0x0C, 0xB0, 1, 2, 3})));
  ASSERT_EQ(info.last, 1);
  EXPECT_EQ(Ring()[0].code, 0x10410F0Cu);
  EXPECT_EQ(Ring()[1].code, 0xB0010203u);
  EXPECT_EQ(Ring()[1].address, 101u);
}

TEST_F(DataBlockTest, FramedFrameOfLengthTwentyHoldsFourUnits) {
  const std::vector<uint8_t> items{0x10, 1, 0x20, 2, 0x10, 3, 0x20, 4};
  std::string block = sim::FramedDataBlock(0, items);
  ASSERT_EQ(block.size(), 20u);
  info.wideRecords = false;
  ASSERT_TRUE(Decode(220, block));
  EXPECT_EQ(info.last, 3);
  capture::Clear(info);
  info.wideRecords = true;
  ASSERT_TRUE(Decode(220, block));
  EXPECT_EQ(info.last, 1);
}

TEST_F(DataBlockTest, DamagedBlocksAppendNothing) {
  info.wideRecords = false;
  std::string text = sim::TextDataBlock(0, {0x10, 0x41});
  std::string badSum = text;
  badSum[14] ^= 1;
  std::string tooManyUnits = text;
  tooManyUnits[5] = '9';  // claims 9 units, holds 1
  std::string framed = sim::FramedDataBlock(0, {0x10, 0x41});
  std::string badFrame = framed;
  badFrame[10] ^= 1;
  struct Case {
    int32_t model;
    std::string block;
  } cases[] = {{100, badSum},
               {100, tooManyUnits},
               {100, text.substr(0, 10)},
               {120, badFrame},
               {120, framed.substr(0, framed.size() - 1)},
               {120, "BD"}};
  for (const auto& c : cases) {
    EXPECT_FALSE(Decode(c.model, c.block));
    EXPECT_EQ(info.last, -1);
  }
}

TEST_F(DataBlockTest, AddressCounterWrapsAtTheModelsCapacity) {
  struct Case {
    int32_t model;
    bool wide;
    uint32_t capacity;
  } cases[] = {
      {100, false, 900012}, {100, true, 450008}, {120, false, 67109864}, {320, true, 67109364}};
  for (const auto& c : cases) {
    capture::Clear(info);
    info.wideRecords = c.wide;
    std::vector<uint8_t> items(c.wide ? 8 : 4, 0x10);
    std::string block = c.model == 100 ? sim::TextDataBlock(c.capacity - 1, items)
                                       : sim::FramedDataBlock(c.capacity - 1, items);
    ASSERT_TRUE(Decode(c.model, block));
    ASSERT_EQ(info.last, 1);
    EXPECT_EQ(Ring()[0].address, c.capacity - 1) << c.model;
    EXPECT_EQ(Ring()[1].address, 0u) << c.model;
    EXPECT_EQ(InstrumentCapacity(c.model, c.wide), c.capacity);
  }
}

TEST_F(DataBlockTest, RingWrapSetsWrappedAndFirstFollowsLast) {
  info.wideRecords = false;
  info.last = capture::kCaptureCapacity - 2;  // as if the ring were nearly full
  ASSERT_TRUE(Decode(120, sim::FramedDataBlock(5, {0x10, 1, 0x10, 2, 0x10, 3})));
  EXPECT_TRUE(info.wrapped);
  EXPECT_EQ(info.last, 1);
  EXPECT_EQ(info.first, 2);
  EXPECT_EQ(Ring()[0].code, 0x10020000u);
  EXPECT_EQ(Ring()[capture::kCaptureCapacity - 1].code, 0x10010000u);
}

// MODBUS captures: the mark items rewrite the codes of the frame's last two
// records and leave the address counter alone.
struct ModbusTest : DataBlockTest {
  void SetUp() override {
    info.settings.protocol = settings::kModbus;
    info.wideRecords = true;
  }
  static void Item(std::vector<uint8_t>& v, uint8_t e, uint8_t f, uint8_t w, uint8_t x) {
    v.insert(v.end(), {e, f, w, x});
  }
};

TEST_F(ModbusTest, RtuGoodFrameMarksTheLastTwoRecordsInPlace) {
  info.settings.modbusOptions = 1;
  std::vector<uint8_t> items;
  for (uint8_t b : {0x01, 0x03, 0x00, 0x10}) Item(items, 0x10, b, 0, 0);
  Item(items, 0x90, 0x00, 0, 0);  // good SD frame
  Item(items, 0x10, 0x55, 0, 0);
  ASSERT_TRUE(Decode(220, sim::FramedDataBlock(40, items)));
  ASSERT_EQ(info.last, 4);            // the mark is not stored
  EXPECT_EQ(Ring()[4].address, 44u);  // nor counted
  // h0..h3 = 3, 2, 1, 0: RTU rewrites the records after h3 and h2.
  EXPECT_EQ(Ring()[1].code, 0x10030000u | (4u << 25));
  EXPECT_EQ(Ring()[2].code, 0x10000000u | (4u << 25));
  EXPECT_EQ(Ring()[1].address, 0u);
  EXPECT_EQ(Ring()[3].code, 0x10100000u);
  const auto& m = decoder.marks.dir[0];
  EXPECT_EQ(m.state, 1);
  EXPECT_EQ(m.remembered[0], 1);
  EXPECT_EQ(m.remembered[1], 2);
}

TEST_F(ModbusTest, AsciiBadRdFrameMarksTheNewestTwoAndKeepsThePendingMark) {
  info.settings.modbusOptions = 2;
  std::vector<uint8_t> items;
  for (uint8_t b : {0x3A, 0x30, 0x31}) Item(items, 0x20, b, 0, 0);
  Item(items, 0x10, 0x77, 0, 0);  // an SD record between does not enter RD's history
  Item(items, 0x90, 17, 0, 0);    // bad RD frame
  Item(items, 0x90, 16, 0, 0);    // a second mark: pending record stays
  Item(items, 0x90, 5, 0, 0);     // unknown direction: ignored
  ASSERT_TRUE(Decode(320, sim::FramedDataBlock(0, items)));
  ASSERT_EQ(info.last, 3);
  // RD history h0..h2 = 2, 1, 0: ASCII rewrites the records after h2 and h1.
  EXPECT_EQ(Ring()[1].code >> 25 & 7, 4u);  // the later good mark wins in the ring
  EXPECT_EQ(Ring()[2].code >> 25 & 7, 4u);
  EXPECT_EQ(Ring()[2].code & ~(7u << 25), 0x20310000u);
  EXPECT_EQ(Ring()[3].code, 0x10770000u);
  const auto& m = decoder.marks.dir[1];
  EXPECT_EQ(m.state, 2);
  EXPECT_EQ(m.remembered[0], 1);
  EXPECT_EQ(m.remembered[1], 2);
  EXPECT_EQ(decoder.marks.dir[0].state, 0);
}

TEST_F(ModbusTest, TextDialectHasNoMarks) {
  std::vector<uint8_t> items;
  Item(items, 0x90, 0x00, 0, 0);
  ASSERT_TRUE(Decode(100, sim::TextDataBlock(0, items)));
  EXPECT_EQ(info.last, 0);
  EXPECT_EQ(Ring()[0].code, 0x90000000u);
}

TEST_F(DataBlockTest, PeriodicSaveAsksForEachFullChunkOnlyWhileMeasuring) {
  info.wideRecords = false;
  capture::autoSaveChunk = 3;
  std::vector<std::pair<int32_t, int32_t>> saves;
  decoder.autoSaveOption = true;
  decoder.requestAutoSave = [&](int kind, int32_t from, int32_t to) {
    EXPECT_EQ(kind, 2);
    saves.emplace_back(from, to);
    return capture::NextIndex(to);
  };
  std::vector<uint8_t> items(2 * 9, 0x10);
  ASSERT_TRUE(Decode(120, sim::FramedDataBlock(0, items), /*autoSave=*/false));
  EXPECT_TRUE(saves.empty());
  ASSERT_TRUE(Decode(120, sim::FramedDataBlock(9, items), /*autoSave=*/true));
  // 18 records, a save each time 4 records (last - from >= 3) have gathered.
  std::vector<std::pair<int32_t, int32_t>> expected{{0, 9}, {10, 13}, {14, 17}};
  EXPECT_EQ(saves, expected);
  EXPECT_EQ(info.autoSaveFrom, 18);
  capture::autoSaveChunk = capture::kDefaultAutoSaveChunk;
}

TEST(ReceptionPercentTest, FollowsTheFilledShareOfTheInstrumentsMemory) {
  // 10A, 50 % of 900012 narrow items: 450006 records make 100 %.
  EXPECT_EQ(ReceptionPercent(100, false, 50, 450006), 100);
  EXPECT_EQ(ReceptionPercent(100, false, 50, 450005), 99);
  // 22A, 25 % of 67109364 wide items = 16777341 records.
  EXPECT_EQ(ReceptionPercent(220, true, 25, 16777341), 100);
  EXPECT_EQ(ReceptionPercent(220, true, 25, 8388670), 49);
  EXPECT_EQ(ReceptionPercent(120, false, 0, 10), -1);
}

}  // namespace
}  // namespace lmr::link
