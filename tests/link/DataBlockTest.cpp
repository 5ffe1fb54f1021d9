// Data-block decoding: both dialects, the address counter, MODBUS marks, the
// periodic automatic-save test and the reception progress rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "SimDataBlock.h"
#include "link/DataBlock.h"

namespace lmr::link {
namespace {

using capture::CaptureInfo;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The decoder's levels, each compared with the reference decode or the plain
// sum (a level the processor lacks runs the best one it has).
constexpr std::pair<DecodeLevel, const char*> kLevels[] = {{DecodeLevel::kAvx512, "AVX-512"},
                                                           {DecodeLevel::kAvx2, "AVX2"},
                                                           {DecodeLevel::kSse2, "SSE2"},
                                                           {DecodeLevel::kScalar, "scalar"}};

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
  EXPECT_EQ(info.ring[0].code, 0x10410000u);
  EXPECT_EQ(info.ring[0].address, 7u);
  EXPECT_EQ(info.ring[1].code, 0x20420000u);
  EXPECT_EQ(info.ring[1].address, 8u);
}

TEST_F(DataBlockTest, FramedDialectWideItemsAreBigEndian) {
  info.wideRecords = true;
  info.settings.protocol = settings::kAsync;
  ASSERT_TRUE(Decode(120, sim::FramedDataBlock(100, {0x10, 0x41, 0x0F, 0x0C, 0xB0, 1, 2, 3})));
  ASSERT_EQ(info.last, 1);
  EXPECT_EQ(info.ring[0].code, 0x10410F0Cu);
  EXPECT_EQ(info.ring[1].code, 0xB0010203u);
  EXPECT_EQ(info.ring[1].address, 101u);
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
    EXPECT_EQ(info.ring[0].address, c.capacity - 1) << c.model;
    EXPECT_EQ(info.ring[1].address, 0u) << c.model;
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
  EXPECT_EQ(info.ring[0].code, 0x10020000u);
  EXPECT_EQ(info.ring[capture::kCaptureCapacity - 1].code, 0x10010000u);
}

// MODBUS captures: the mark items mark the frame's last two records of their
// direction and leave the address counter alone.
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
  EXPECT_EQ(info.ring[4].address, 44u);  // nor counted
  // h0..h3 = 3, 2, 1, 0: RTU marks h2 and h1.
  EXPECT_EQ(info.ring[1].code, 0x10030000u | (4u << 25));
  EXPECT_EQ(info.ring[2].code, 0x10000000u | (4u << 25));
  EXPECT_EQ(info.ring[1].address, 0u);
  EXPECT_EQ(info.ring[3].code, 0x10100000u);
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
  // RD history h0..h2 = 2, 1, 0: ASCII marks h1 and h0.
  EXPECT_EQ(info.ring[1].code >> 25 & 7, 4u);  // the later good mark wins in the ring
  EXPECT_EQ(info.ring[2].code >> 25 & 7, 4u);
  EXPECT_EQ(info.ring[2].code & ~(7u << 25), 0x20310000u);
  EXPECT_EQ(info.ring[3].code, 0x10770000u);
  const auto& m = decoder.marks.dir[1];
  EXPECT_EQ(m.state, 2);
  EXPECT_EQ(m.remembered[0], 1);
  EXPECT_EQ(m.remembered[1], 2);
  EXPECT_EQ(decoder.marks.dir[0].state, 0);
}

// Records that lie between a direction's data records (the other direction, a
// parity error inside the frame, a line change) keep their codes: only the
// direction's own records take the mark.
TEST_F(ModbusTest, RecordsBetweenAFramesBytesKeepTheirCodes) {
  for (int32_t options : {1, 0}) {  // RTU, ASCII
    SCOPED_TRACE(options);
    capture::Clear(info);
    decoder.marks.Reset();
    info.settings.modbusOptions = static_cast<uint16_t>(options);
    std::vector<uint8_t> items;
    Item(items, 0x10, 0x01, 0, 0);  // 0 SD
    Item(items, 0x30, 0x02, 0, 0);  // 1 SD parity error
    Item(items, 0x10, 0x03, 0, 0);  // 2 SD
    Item(items, 0x20, 0x41, 0, 0);  // 3 RD
    Item(items, 0xB0, 0x00, 0, 5);  // 4 line change
    Item(items, 0x10, 0x04, 0, 0);  // 5 SD
    Item(items, 0x10, 0x05, 0, 0);  // 6 SD
    Item(items, 0x90, 0x01, 0, 0);  // bad SD frame
    ASSERT_TRUE(Decode(320, sim::FramedDataBlock(0, items)));
    ASSERT_EQ(info.last, 6);
    // SD history h0..h3 = 6, 5, 2, 0.
    const std::vector<int32_t> marked = options == 1 ? std::vector<int32_t>{2, 5}
                                                     : std::vector<int32_t>{5, 6};
    const uint32_t plain[] = {0x10010000, 0x30020000, 0x10030000, 0x20410000,
                              0xB0000005, 0x10040000, 0x10050000};
    for (int32_t i = 0; i <= 6; ++i) {
      const bool isMarked = std::find(marked.begin(), marked.end(), i) != marked.end();
      EXPECT_EQ(info.ring[i].code, plain[i] | (isMarked ? kModbusBadFrame << 25 : 0u)) << i;
    }
    const auto& m = decoder.marks.dir[0];
    EXPECT_EQ(m.state, 2);
    EXPECT_EQ(m.remembered[0], marked[0]);
    EXPECT_EQ(m.remembered[1], marked[1]);
  }
}

// Right after the start the history names no records yet: a mark then
// changes no record and leaves nothing for the view to redraw.
TEST_F(ModbusTest, MarkBeforeTheDirectionsRecordsChangesNothing) {
  info.settings.modbusOptions = 1;
  std::vector<uint8_t> items;
  Item(items, 0x20, 0x11, 0, 0);  // 0 RD
  Item(items, 0x10, 0x22, 0, 0);  // 1 SD: the only SD record
  Item(items, 0x90, 0x00, 0, 0);  // good SD frame: RTU wants h2 and h1
  ASSERT_TRUE(Decode(220, sim::FramedDataBlock(0, items)));
  EXPECT_EQ(info.ring[0].code, 0x20110000u);
  EXPECT_EQ(info.ring[1].code, 0x10220000u);
  EXPECT_EQ(decoder.marks.dir[0].state, 0);
  EXPECT_EQ(decoder.marks.dir[0].remembered, (std::array<int32_t, 2>{-1, -1}));
}

// A long MODBUS block whose checksum is wrong leaves the capture, the mark
// histories and every record as they were, also where its first marks reach
// back to the records of the block before; decoded again intact it gives what
// it gives the first time. In a ring that has not wrapped the block is
// decoded before its checksum is known, and undone.
TEST_F(ModbusTest, ABlockWithAWrongChecksumChangesNothing) {
  info.settings.modbusOptions = 1;  // RTU
  std::vector<uint8_t> before, items;
  for (uint8_t k = 0; k < 40; ++k) Item(before, k % 3 ? 0x10 : 0x20, k, 0, 0);
  // Marks of both directions before either direction's first record: they
  // name the records of the block before. Then frames of mixed records.
  Item(items, 0x90, 0x00, 0, 0);
  Item(items, 0x90, 0x11, 0, 0);
  Item(items, 0x90, 0x01, 0, 0);
  std::mt19937 random(5);
  while (items.size() < 4 * 3000) {
    Item(items, random() % 2 ? 0x10 : 0x20, static_cast<uint8_t>(random()), 0, 0);
    if (random() % 6 == 0) Item(items, 0x90, static_cast<uint8_t>(random() % 2 ? 0 : 17), 0, 0);
  }
  const std::string good = sim::FramedDataBlock(40, items);
  std::string bad = good;
  bad.back() = static_cast<char>(bad.back() ^ 1);  // the checksum alone
  struct State {
    std::vector<capture::CaptureRecord> records;
    int32_t last, first;
    bool wrapped;
    ModbusMarks marks;
  };
  for (int run = 0; run < 8; ++run) {
    // A copy: older compilers do not let a lambda capture a structured binding.
    const auto level = kLevels[run % 4].first;
    const bool full = run >= 4;  // the ring has wrapped: checked before decoding
    SCOPED_TRACE(std::string(kLevels[run % 4].second) + (full ? ", full ring" : ""));
    const int32_t start = full ? 1000 : -1;
    auto state = [&] {
      State st{{}, info.last, info.first, info.wrapped, decoder.marks};
      // The capture's records and, in a full ring, the oldest ones after
      // the last (before the ring wraps, those places hold nothing of it).
      for (int32_t i = 0; i <= info.last + (full ? 4000 : 0); ++i)
        st.records.push_back(info.ring[i]);
      return st;
    };
    auto expectSame = [&](const State& a, const State& b) {
      EXPECT_EQ(a.last, b.last);
      EXPECT_EQ(a.first, b.first);
      EXPECT_EQ(a.wrapped, b.wrapped);
      for (int d = 0; d < 2; ++d) {
        EXPECT_EQ(a.marks.dir[d].history, b.marks.dir[d].history);
        EXPECT_EQ(a.marks.dir[d].known, b.marks.dir[d].known);
        EXPECT_EQ(a.marks.dir[d].state, b.marks.dir[d].state);
        EXPECT_EQ(a.marks.dir[d].remembered, b.marks.dir[d].remembered);
      }
      for (std::size_t i = 0; i < std::min(a.records.size(), b.records.size()); ++i) {
        ASSERT_EQ(a.records[i].code, b.records[i].code) << "record " << i;
        ASSERT_EQ(a.records[i].address, b.records[i].address) << "record " << i;
      }
    };
    auto begin = [&] {
      capture::Clear(info);
      decoder = {};
      decoder.level = level;
      for (int32_t i = 0; i < 20000; ++i) info.ring[i] = {0x7000000u + static_cast<uint32_t>(i), 0};
      info.last = start;
      info.wrapped = full;
      ASSERT_TRUE(Decode(220, sim::FramedDataBlock(0, before)));
    };
    begin();
    ASSERT_TRUE(Decode(220, good));
    const State once = state();
    begin();
    const State ahead = state();
    EXPECT_FALSE(Decode(220, bad));
    expectSame(state(), ahead);
    ASSERT_TRUE(Decode(220, good));
    expectSame(state(), once);
  }
}

TEST_F(ModbusTest, TextDialectHasNoMarks) {
  std::vector<uint8_t> items;
  Item(items, 0x90, 0x00, 0, 0);
  ASSERT_TRUE(Decode(100, sim::TextDataBlock(0, items)));
  EXPECT_EQ(info.last, 0);
  EXPECT_EQ(info.ring[0].code, 0x90000000u);
}

TEST_F(DataBlockTest, PeriodicSaveAsksForEachFullChunkOnlyWhileMeasuring) {
  info.wideRecords = false;
  info.autoSaveChunk = 3;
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
}

// The checksum tests against a byte-by-byte sum, over every length around the
// sizes the summing loops step by (16 to 128 bytes), with and without AVX2.
TEST(ChecksumTest, MatchesAPlainSumForEveryLengthAndCatchesAnyChangedByte) {
  std::mt19937 random(7);
  for (const auto& [level, levelName] : kLevels) {
    SCOPED_TRACE(levelName);
    for (std::size_t body = 1; body <= 300; ++body) {
      std::string text(body, '\0'), framed(body, '\0');
      for (auto* s : {&text, &framed})
        for (char& c : *s) c = static_cast<char>(random());
      sim::AppendTextChecksum(text);
      sim::AppendFrameChecksum(framed);
      EXPECT_TRUE(TextChecksumOk(Bytes(text), text.size(), level)) << body;
      EXPECT_TRUE(FrameChecksumOk(Bytes(framed), framed.size(), level)) << body;
      // A byte with its lowest bit flipped moves the sum by one: both tests fail.
      const std::size_t at = random() % body;
      text[at] = static_cast<char>(static_cast<uint8_t>(text[at]) ^ 1);
      framed[at] = static_cast<char>(static_cast<uint8_t>(framed[at]) ^ 1);
      EXPECT_FALSE(TextChecksumOk(Bytes(text), text.size(), level)) << body;
      EXPECT_FALSE(FrameChecksumOk(Bytes(framed), framed.size(), level)) << body;
    }
  }
  // All 0xFF bytes: the sum needs more than 16 bits and still matches.
  std::string big(300000 - 2, '\xFF');
  sim::AppendFrameChecksum(big);
  EXPECT_TRUE(FrameChecksumOk(Bytes(big), big.size()));
}

// A plain decoder written record by record, to compare the decoder's fast
// paths against: it keeps its own copy of every record it writes.
struct ReferenceDecoder {
  std::map<int32_t, capture::CaptureRecord> ring;
  int32_t last = -1;
  int32_t first = 0;
  bool wrapped = false;
  int32_t autoSaveFrom = 0;
  int32_t chunk = 0;
  ModbusMarks marks;
  std::vector<std::pair<int32_t, int32_t>> saves;

  static int32_t Next(int32_t i) { return i + 1 == capture::kCaptureCapacity ? 0 : i + 1; }

  void Mark(int32_t at, uint32_t mark) {
    ring[at] = {(ring[at].code & ~(7u << 25)) | (mark << 25), 0};
  }

  bool Decode(int32_t model, bool wide, const settings::MeasurementSettings& s, bool save,
              const std::string& block) {
    const auto* b = Bytes(block);
    const std::size_t n = block.size();
    uint32_t sum = 0;
    std::size_t units = 0;
    uint32_t address = 0;
    if (model == 100) {
      if (n < 20) return false;
      for (std::size_t i = 0; i + 6 < n; ++i) sum += b[i];
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", sum & 0xFF);
      if (b[n - 6] != digits[0] || b[n - 5] != digits[1]) return false;
      units = std::stoul(block.substr(2, 4), nullptr, 16);
      address = static_cast<uint32_t>(std::stoul(block.substr(6, 8), nullptr, 16));
      if (14 + 2 * units + 6 > n) return false;
    } else {
      if (n < 12) return false;
      for (std::size_t i = 0; i + 2 < n; ++i) sum += b[i];
      if (((~sum) & 0xFFFF) != (uint32_t{b[n - 2]} << 8 | b[n - 1])) return false;
      auto be32 = [&](std::size_t at) {
        return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 |
               b[at + 3];
      };
      if (be32(2) != n) return false;
      address = be32(6);
      units = (n - 11) / 2;
    }
    const uint32_t capacity = model == 100 ? (wide ? 450008u : 900012u)
                                           : (wide ? 67109364u : 67109864u);
    address %= capacity;
    const bool modbus = wide && model != 100 && s.protocol == settings::kModbus;
    const bool rtu = (s.modbusOptions & 3) == 1;
    const std::size_t count = wide ? units / 2 : units;
    const uint8_t* p = b + (model == 100 ? 14 : 10);
    for (std::size_t i = 0; i < count; ++i, p += wide ? 4 : 2) {
      if (modbus && p[0] >> 4 == 9) {
        const uint8_t f = p[1];
        if (f != 0 && f != 1 && f != 16 && f != 17) continue;
        const uint32_t mark = (f & 1) ? kModbusBadFrame : kModbusGoodFrame;
        auto& m = marks.dir[f >> 4];
        const auto& h = m.history;
        const int k = rtu ? 1 : 0;  // RTU marks one record further back
        // Only entries a record set since the reset name a record.
        const int32_t older = m.known > k + 1 ? h[static_cast<std::size_t>(k + 1)] : -1;
        const int32_t newer = m.known > k ? h[static_cast<std::size_t>(k)] : -1;
        if (older >= 0) Mark(older, mark);
        if (newer >= 0) Mark(newer, mark);
        if (m.state == 0 && newer >= 0) {
          m.remembered = {older, newer};
          m.state = mark == kModbusGoodFrame ? 1 : 2;
        }
        continue;
      }
      const uint32_t code = wide ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 |
                                    uint32_t{p[2]} << 8 | p[3])
                                 : (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16);
      const int32_t next = Next(last);
      if (next == 0 && last != -1) wrapped = true;
      ring[next] = {code, address};
      last = next;
      address = address + 1 == capacity ? 0 : address + 1;
      const uint32_t kind = code >> 28;
      if (modbus && (kind == 1 || kind == 2)) {
        auto& m = marks.dir[kind - 1];
        m.history = {last, m.history[0], m.history[1], m.history[2]};
        if (m.known < 4) ++m.known;
      }
      if (save) {
        int64_t gathered = static_cast<int64_t>(last) - autoSaveFrom;
        if (last < autoSaveFrom) gathered += capture::kCaptureCapacity;
        if (gathered >= chunk) {
          saves.emplace_back(autoSaveFrom, last);
          autoSaveFrom = Next(last);
        }
      }
    }
    if (wrapped) first = Next(last);
    return true;
  }
};

// The decoder against the reference over runs of blocks: both dialects and
// widths, MODBUS captures, blocks that cross the ring's end and the address
// counter's wrap, odd counts, runs long enough to bypass the cache, and the
// periodic save test.
TEST_F(DataBlockTest, DecodesLikeThePlainReferenceRecordByRecord) {
  struct Case {
    const char* name;
    int32_t model;
    bool wide;
    int32_t protocol;
    int32_t modbusOptions;
    int32_t startLast;       // where the ring's `last` stands before the first block
    int64_t addressFromEnd;  // first address, counted back from the counter's wrap
    bool save;
    int32_t chunk;
    std::vector<std::size_t> itemBytes;  // one block each
    int mix = 0;  // MODBUS items: 0 mixed, 1 few data records, 2 mostly marks
  };
  constexpr int32_t kEnd = capture::kCaptureCapacity;
  const Case cases[] = {
      {"text narrow", 100, false, settings::kAsync, 0, -1, 900012, false, 0, {2, 34, 0, 2 * 9001}},
      {"text wide across the counter's wrap", 100, true, settings::kAsync, 0, 4, 5, false, 0,
       {6, 4 * 20001, 8 * 3 + 2}},
      {"text wide across the ring's end", 100, true, settings::kAsync, 0, kEnd - 9000, 100000,
       false, 0, {4 * 12345 + 2, 12}},
      {"framed narrow across the ring's end", 120, false, settings::kAsync, 0, kEnd - 3, 1000,
       false, 0, {2, 2 * 17, 2 * 40001}},
      {"framed narrow across the counter's wrap", 220, false, settings::kAsync, 0, 2, 7, false,
       0, {2 * 15, 2 * 9000}},
      {"framed wide, odd ring start", 320, true, settings::kAsync, 0, 0, 1 << 20, false, 0,
       {4 * 7, 4 * 33333 + 2, 4 * 8191}},
      {"framed wide across both wraps at once", 120, true, settings::kAsync, 0, kEnd - 11, 11,
       false, 0, {4 * 30}},
      {"periodic saves, narrow", 120, false, settings::kAsync, 0, -1, 1000, true, 1000,
       {2 * 999, 2 * 1, 2 * 4567, 2 * 30000}},
      {"periodic saves across the ring's end", 220, true, settings::kAsync, 0, kEnd - 50, 500,
       true, 37, {4 * 30, 4 * 61, 4 * 9000}},
      {"MODBUS RTU", 220, true, settings::kModbus, 1, -1, 1000, false, 0,
       {4 * 3, 4 * 500, 4 * 20000 + 2}},
      {"MODBUS ASCII across both wraps, saving", 320, true, settings::kModbus, 2, kEnd - 40, 25,
       true, 64, {4 * 100, 4 * 9000}},
      // Long blocks away from both wraps, decoded eight items at a time.
      {"MODBUS RTU, long blocks", 320, true, settings::kModbus, 1, 5, 1 << 22, false, 0,
       {4 * 8, 4 * 20000, 4 * 7, 4 * 50001 + 2, 4 * 16, 4 * 64 - 1}},
      {"MODBUS ASCII, long blocks", 220, true, settings::kModbus, 2, -1, 1 << 22, false, 0,
       {4 * 30001, 4 * 9, 4 * 4000}},
      {"MODBUS RTU, a direction seldom seen", 120, true, settings::kModbus, 1, 100, 1 << 22,
       false, 0, {4 * 24, 4 * 30000, 4 * 5000}, 1},
      {"MODBUS ASCII, a direction seldom seen", 320, true, settings::kModbus, 2, -1, 1 << 22,
       false, 0, {4 * 30000, 4 * 777}, 1},
      {"MODBUS RTU, mostly marks", 220, true, settings::kModbus, 1, 3, 1 << 22, false, 0,
       {4 * 64, 4 * 20000}, 2},
      // The first block crosses the ring's end; the long ones after it are
      // written into a full ring.
      {"MODBUS RTU in a full ring", 320, true, settings::kModbus, 1, kEnd - 10, 1 << 22, false,
       0, {4 * 40, 4 * 20000, 4 * 5001, 4 * 64 - 1}},
      {"MODBUS ASCII in a full ring, mostly marks", 120, true, settings::kModbus, 2, kEnd - 3,
       1 << 22, false, 0, {4 * 16, 4 * 9000, 4 * 31}, 2},
  };
  // Each case through every level of vector loops (where the processor has
  // them) and the scalar ones.
  for (int run = 0; run < 4 * static_cast<int>(std::size(cases)); ++run) {
    const Case& c = cases[run / 4];
    const auto [level, levelName] = kLevels[run % 4];
    SCOPED_TRACE(std::string(c.name) + ", " + levelName);
    capture::Clear(info);
    decoder = {};
    decoder.level = level;
    info.wideRecords = c.wide;
    info.settings.protocol = c.protocol;
    info.settings.modbusOptions = c.modbusOptions;
    info.last = c.startLast;
    info.autoSaveFrom = 0;
    // The fresh mark histories point at the first records of the ring.
    info.ring[0] = {};
    info.ring[1] = {};
    ReferenceDecoder ref;
    ref.last = c.startLast;
    ref.chunk = c.chunk;
    info.autoSaveChunk = c.chunk;
    decoder.autoSaveOption = c.save;
    std::vector<std::pair<int32_t, int32_t>> saves;
    decoder.requestAutoSave = [&](int, int32_t from, int32_t to) {
      saves.emplace_back(from, to);
      return capture::NextIndex(to);
    };
    std::mt19937 random(static_cast<unsigned>(c.itemBytes.size() * 131 + c.model));
    const uint32_t capacity = InstrumentCapacity(c.model, c.wide);
    uint32_t address = static_cast<uint32_t>(capacity - c.addressFromEnd);
    for (std::size_t itemBytes : c.itemBytes) {
      std::vector<uint8_t> items(itemBytes);
      for (auto& b : items) b = static_cast<uint8_t>(random());
      if (c.protocol == settings::kModbus) {
        // Data records of both directions and other kinds, and now and then
        // a mark item of either direction and outcome (or of none).
        static constexpr uint8_t kKinds[3][8] = {
            {0x10, 0x10, 0x20, 0x20, 0x30, 0x50, 0x90, 0x10},
            {0x30, 0x50, 0x30, 0x50, 0x30, 0x50, 0x90, 0x30},
            {0x90, 0x90, 0x90, 0x90, 0x90, 0x10, 0x20, 0x30}};
        static constexpr uint8_t kMarks[] = {0, 1, 16, 17, 5};
        for (std::size_t i = 0; i + 4 <= items.size(); i += 4) {
          // In the sparse mix one item in about 200 is a data record.
          uint8_t kind = kKinds[c.mix][random() % 8];
          if (c.mix == 1 && random() % 200 == 0) kind = random() % 2 ? 0x10 : 0x20;
          items[i] = static_cast<uint8_t>(kind | (items[i] & 0x0F));
          if (items[i] >> 4 == 9) items[i + 1] = kMarks[random() % 5];
        }
      }
      const std::string block = c.model == 100 ? sim::TextDataBlock(address, items)
                                               : sim::FramedDataBlock(address, items);
      const bool expected = ref.Decode(c.model, c.wide, info.settings, c.save, block);
      // In a full ring the records past the block's last, the oldest of the
      // capture, stay as they were (before the ring wraps, those places hold
      // nothing of the capture).
      std::vector<std::pair<int32_t, capture::CaptureRecord>> beyond;
      for (int32_t k = 0, at = ref.Next(ref.last); ref.wrapped && k < 16;
           ++k, at = ref.Next(at)) {
        if (ref.ring.count(at)) continue;
        info.ring[at] = {0xABCD0000u + static_cast<uint32_t>(k), 0x5EED0000u};
        beyond.emplace_back(at, info.ring[at]);
      }
      ASSERT_EQ(Decode(c.model, block, /*autoSave=*/true), expected);
      for (const auto& [at, record] : beyond) {
        ASSERT_EQ(info.ring[at].code, record.code) << "record " << at << " past the last";
        ASSERT_EQ(info.ring[at].address, record.address) << "record " << at << " past the last";
      }
      ASSERT_EQ(info.last, ref.last);
      ASSERT_EQ(info.wrapped, ref.wrapped);
      ASSERT_EQ(info.first, ref.first);
      ASSERT_EQ(info.autoSaveFrom, ref.autoSaveFrom);
      for (const auto& [index, record] : ref.ring) {
        ASSERT_EQ(info.ring[index].code, record.code) << "record " << index;
        ASSERT_EQ(info.ring[index].address, record.address) << "record " << index;
      }
      for (int d = 0; d < 2; ++d) {
        EXPECT_EQ(decoder.marks.dir[d].history, ref.marks.dir[d].history);
        EXPECT_EQ(decoder.marks.dir[d].state, ref.marks.dir[d].state);
        EXPECT_EQ(decoder.marks.dir[d].remembered, ref.marks.dir[d].remembered);
      }
      address += static_cast<uint32_t>(itemBytes / (c.wide ? 4 : 2));
    }
    EXPECT_EQ(saves, ref.saves);
    if (c.save) {
      EXPECT_FALSE(saves.empty());
    }
  }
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
