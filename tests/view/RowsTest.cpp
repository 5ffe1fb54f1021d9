// Division of captures into rows in both display modes.
#include <gtest/gtest.h>

#include <random>

#include "ViewFixture.h"
#include "view/Rows.h"

namespace lmr::view {
namespace {

using namespace test;

std::vector<int64_t> RowStarts(const CaptureInfo& info, const RowIndex& rows) {
  std::vector<int64_t> starts;
  for (int64_t r = 0;; ++r) {
    const int32_t i = rows.RowStartIndex(info, r);
    if (i < 0) break;
    starts.push_back(OffsetOf(info, i));
  }
  return starts;
}

TEST(ContinuousRows, CountsWholeRowsAndConvertsBothWays) {
  CaptureInfo info;
  CaptureBuilder(info).Many(25, Code(1, 'A'));
  RowIndex rows;
  rows.Reset(kContinuousMode, RowRule::kAsync, {}, 10);
  EXPECT_EQ(rows.CountRows(info), 2);
  EXPECT_EQ(rows.RowStartIndex(info, 2), 20);
  EXPECT_EQ(rows.RowStartIndex(info, 3), -1);
  EXPECT_EQ(rows.RowOfIndex(info, 19), 1);
  EXPECT_EQ(rows.RowOfIndex(info, 20), 2);
}

TEST(ContinuousRows, OneRecordOrNoneCountsNoRows) {
  CaptureInfo info;
  CaptureBuilder b(info);
  RowIndex rows;
  rows.Reset(kContinuousMode, RowRule::kAsync, {}, 10);
  EXPECT_EQ(rows.CountRows(info), 0);
  EXPECT_EQ(rows.RowStartIndex(info, 0), -1);
  b.Sd('A');
  EXPECT_EQ(rows.CountRows(info), 0);
  EXPECT_EQ(rows.RowStartIndex(info, 0), 0);
}

TEST(ContinuousRows, WrappedRingCountsFromFirst) {
  CaptureInfo info;
  WrappedStore(info, std::vector<uint32_t>(25, Code(1, 'A')), 7);
  RowIndex rows;
  rows.Reset(kContinuousMode, RowRule::kAsync, {}, 10);
  EXPECT_EQ(rows.CountRows(info), 2);
  // Row 1 starts three records after the ring's end.
  EXPECT_EQ(rows.RowStartIndex(info, 1), 3);
  EXPECT_EQ(rows.RowOfIndex(info, capture::kCaptureCapacity - 1), 0);
  EXPECT_EQ(rows.RowOfIndex(info, 13), 2);
}

struct FrameCase {
  const char* name;
  RowRule rule;
  FrameCodes codes;
  int cellsPerRow;
  std::vector<uint32_t> records;
  std::vector<int64_t> rowStarts;  // offsets of the records that begin rows
};

class FrameRowTable : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameRowTable, RowsStartPerRule) {
  const FrameCase& c = GetParam();
  CaptureInfo info;
  CaptureBuilder b(info);
  for (uint32_t r : c.records) b.Add(r);
  RowIndex rows;
  rows.Reset(kFrameMode, c.rule, c.codes, c.cellsPerRow);
  EXPECT_EQ(rows.CountRows(info), static_cast<int64_t>(c.rowStarts.size()));
  EXPECT_EQ(RowStarts(info, rows), c.rowStarts);
  // Every record lies in the row that begins at or before it.
  for (int32_t i = 0; i <= info.last; ++i) {
    const int64_t row = rows.RowOfIndex(info, i);
    EXPECT_LE(OffsetOf(info, rows.RowStartIndex(info, row)), i) << i;
  }
}

const uint32_t SD = Code(1, 'a');
const uint32_t RD = Code(2, 'b');
const uint32_t SDE = Code(3, 0);
const uint32_t RDE = Code(4, 1);
const uint32_t IDLE = Code(5, 0x100);
const uint32_t IDLEC = Code(6, 0);
const uint32_t STAMP = Code(7, 0x100);
const uint32_t STAMPC = Code(8, 0);
const uint32_t LC = Code(11, 0);
const uint32_t BRK = Code(1, 0x100 | 'a');
const uint32_t COND = Code(9, 1);

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameRowTable,
    ::testing::Values(
        FrameCase{"DirectionChange", RowRule::kAsync, {}, 10, {SD, SD, RD, RD, SD}, {0, 2, 4}},
        FrameCase{"ErrorAfterDataStays", RowRule::kAsync, {}, 10, {SD, SDE, SD, RDE}, {0, 3}},
        FrameCase{"RowBreakFlag", RowRule::kAsync, {}, 10, {SD, SD, BRK, SD}, {0, 2}},
        FrameCase{"StartCode",
                  RowRule::kAsync,
                  {'S', -1, -1, -1},
                  10,
                  {SD, Code(1, 'S'), SD, IDLE, IDLEC, IDLEC, Code(1, 'S'), SD},
                  {0, 1, 3}},
        FrameCase{
            "EndCode", RowRule::kAsync, {-1, 'E', -1, -1}, 10, {SD, Code(1, 'E'), SD, SD}, {0, 2}},
        FrameCase{"RdEndCodeAfterDirectionChange",
                  RowRule::kAsync,
                  {-1, -1, -1, 'E'},
                  10,
                  {SD, Code(2, 'E'), RD},
                  {0, 1, 2}},
        FrameCase{"IdleAndStampRunStartsOneRow",
                  RowRule::kAsync,
                  {},
                  10,
                  {SD, IDLE, IDLEC, IDLEC, STAMP, STAMPC, STAMPC, STAMPC, RD, RD},
                  {0, 1}},
        FrameCase{"LongRowWraps", RowRule::kAsync, {}, 3, {SD, SD, SD, SD, SD, SD, SD}, {0, 3, 6}},
        FrameCase{
            "LeadingLineChangeBelongsToRowZero", RowRule::kAsync, {}, 10, {LC, SD, LC, RD}, {0, 3}},
        FrameCase{"SpiIgnoresRdRecords", RowRule::kSpi, {}, 10, {SD, RD, SD, RDE, SD}, {0}},
        FrameCase{
            "I2cConditionStaysOnRow", RowRule::kI2c, {}, 10, {COND, SD, SD, COND, RD, BRK}, {0, 5}},
        FrameCase{"UnknownKindsTakeNoPart",
                  RowRule::kAsync,
                  {-1, 'E', -1, -1},
                  10,
                  {Code(1, 'E'), Code(0, 0), Code(12, 0), SD},
                  {0, 3}}),
    [](const auto& p) { return std::string(p.param.name); });

// `records` random records of `kinds` with an idle item about every
// `idleEvery` records.
void RandomCapture(CaptureInfo& info, unsigned seed, int records,
                   const std::vector<uint32_t>& kinds, unsigned idleEvery) {
  CaptureBuilder b(info);
  std::mt19937 rng(seed);
  for (int i = 0; i < records; ++i) {
    if (rng() % idleEvery == 0) {
      b.Idle(1234, 1);
    } else {
      b.Add(kinds[rng() % kinds.size()]);
    }
  }
}

// A capture longer than the checkpoint spacing: every lookup through the
// checkpoints agrees with one plain walk of the rule.
TEST(FrameRows, CheckpointsAgreeWithAPlainWalk) {
  CaptureInfo info;
  RandomCapture(info, 7, 180000, {SD, SD, SD, RD, RD, SDE, LC, BRK}, 97);
  const FrameCodes codes{};
  FrameRowWalker walker;
  std::vector<int64_t> starts{0};
  for (int32_t i = 0; i <= info.last; ++i) {
    if (walker.Step(capture::Hi(info, i), RowRule::kAsync, codes, 20) && walker.rows > 1)
      starts.push_back(i);
  }
  RowIndex rows;
  rows.Reset(kFrameMode, RowRule::kAsync, codes, 20);
  ASSERT_EQ(rows.CountRows(info), walker.rows);
  EXPECT_GE(rows.checkpointCount(), 3u);
  for (size_t r = 0; r < starts.size(); r += 997) {
    EXPECT_EQ(rows.RowStartIndex(info, static_cast<int64_t>(r)), starts[r]) << r;
    EXPECT_EQ(rows.RowOfIndex(info, static_cast<int32_t>(starts[r])), static_cast<int64_t>(r));
    if (starts[r] > 0) {
      EXPECT_EQ(rows.RowOfIndex(info, static_cast<int32_t>(starts[r] - 1)),
                static_cast<int64_t>(r) - 1);
    }
  }
  EXPECT_EQ(rows.RowStartIndex(info, walker.rows), -1);
}

// The walker state before a record, as live drawing takes it when it starts
// somewhere new: the same as a plain walk of the rule, also from a checkpoint,
// right at one and after the last record.
TEST(FrameRows, WalkerBeforeARecordAgreesWithAPlainWalk) {
  CaptureInfo info;
  RandomCapture(info, 11, 120000, {SD, SD, RD, RD, SDE, LC, BRK}, 89);
  const FrameCodes codes{};
  FrameRowWalker walker;
  std::vector<FrameRowWalker> before;  // the walker before each record
  for (int32_t i = 0; i <= info.last; ++i) {
    before.push_back(walker);
    walker.Step(capture::Hi(info, i), RowRule::kAsync, codes, 16);
  }
  before.push_back(walker);
  RowIndex rows;
  rows.Reset(kFrameMode, RowRule::kAsync, codes, 16);
  rows.CountRows(info);
  ASSERT_GE(rows.checkpointCount(), 2u);
  std::vector<int32_t> samples{0, 1, info.last, info.last + 1};
  for (int32_t i = 0; i <= info.last; i += 4999) samples.push_back(i);
  // Every record near the checkpoints (the first row starts after 50,000 and
  // 100,000 records).
  for (int32_t i = 49990; i < 50200; ++i) samples.push_back(i);
  for (int32_t i = 99990; i < 100200; ++i) samples.push_back(i);
  for (int32_t i : samples) {
    const FrameRowWalker got = rows.WalkerBefore(info, i);
    const FrameRowWalker& want = before[static_cast<size_t>(i)];
    EXPECT_EQ(got.rows, want.rows) << i;
    EXPECT_EQ(got.col, want.col) << i;
    EXPECT_EQ(got.side, want.side) << i;
    EXPECT_EQ(got.pending, want.pending) << i;
    EXPECT_EQ(got.run > 0, want.run > 0) << i;
  }
}

// The compiled walk agrees with the rule record by record for every rule,
// frame codes, row breaks and row widths down to zero cells.
TEST(FrameRows, CompiledWalkAgreesWithTheRule) {
  CaptureInfo info;
  std::mt19937 rng(99);
  for (RowRule rule : {RowRule::kAsync, RowRule::kSpi, RowRule::kI2c}) {
    for (int cells : {0, 1, 3, 20}) {
      CaptureBuilder b(info);
      // Kinds 0..15 with bytes around the codes and random row-break flags.
      for (int i = 0; i < 3000; ++i) {
        const uint32_t kind = rng() % 16;
        const uint32_t byte = 'A' + rng() % 4;
        b.Add(Code(kind, byte | (rng() % 8 == 0 ? 0x100 : 0), rng() & 0xFFFF));
      }
      const FrameCodes codes{'A', 'B', 'C', 'A'};
      FrameRowWalker walker;
      std::vector<int64_t> starts{0};
      for (int32_t i = 0; i <= info.last; ++i) {
        if (walker.Step(capture::Hi(info, i), rule, codes, cells) && walker.rows > 1)
          starts.push_back(i);
      }
      RowIndex rows;
      rows.Reset(kFrameMode, rule, codes, cells);
      ASSERT_EQ(rows.CountRows(info), walker.rows) << cells;
      if (walker.rows > 0) {
        EXPECT_EQ(RowStarts(info, rows), starts) << cells;
      }
    }
  }
}

// The records that get checkpoints: the first row start at or after every
// multiple of the spacing, from a plain walk.
std::vector<int64_t> PlainCheckpoints(const CaptureInfo& info, RowRule rule,
                                      const FrameCodes& codes, int cells) {
  std::vector<int64_t> at;
  FrameRowWalker walker;
  int64_t due = RowIndex::kCheckpointSpacing;
  for (int64_t k = 0; k < StoredCount(info); ++k) {
    if (walker.Step(capture::Hi(info, IndexAt(info, k)), rule, codes, cells) && k >= due) {
      at.push_back(k);
      due = (k / RowIndex::kCheckpointSpacing + 1) * RowIndex::kCheckpointSpacing;
    }
  }
  return at;
}

// Captures of long runs (data of one direction, idle and stamp items,
// records the rule ignores) mixed with the records that break them, and one
// endless stream of data: a count of several stretches at once agrees with
// the rule on the rows, the row starts and where the checkpoints lie, also
// across the ring's end (stretches that reach past it, and stretches after
// it) and for rows of one cell.
TEST(FrameRows, StretchesCountedAtOnceAgreeWithAPlainWalk) {
  struct Case {
    RowRule rule;
    FrameCodes codes;
    int cells;
    int beforeEnd;  // records stored before the ring's end (0: not wrapped)
    bool stream;    // SD data only: the walk never forgets its column
  };
  const Case cases[] = {
      {RowRule::kAsync, {}, 79, 0, false},
      {RowRule::kAsync, {'S', 'E', 'S', 'E'}, 7, 70001, false},
      {RowRule::kAsync, {-1, 'E', -1, 'E'}, 1, 0, false},
      {RowRule::kSpi, {'S', -1, -1, -1}, 200, 20001, false},
      {RowRule::kI2c, {-1, 'E', -1, -1}, 33, 0, false},
      {RowRule::kAsync, {}, 79, 0, true},
  };
  const std::vector<uint32_t> breakers = {
      Code(1, 'S'), Code(1, 'E'), Code(2, 'S'), Code(2, 'E'), BRK,        Code(2, 0x100 | 'b'),
      SDE,          RDE,          LC,           COND,         Code(0, 0), Code(12, 0)};
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    // More than the stretches of one count at once (4 x 50,000) after the
    // first 50,000 records.
    std::vector<uint32_t> codes;
    while (codes.size() < 330000) {
      const uint32_t pick = c.stream ? 0 : rng() % 8;
      const size_t length = 1 + rng() % (pick < 2 ? 300 : 40);
      for (size_t k = 0; k < length; ++k) {
        switch (pick) {
          case 0:
            codes.push_back(Code(1, 'a' + rng() % 4));
            break;
          case 1:
            codes.push_back(Code(2, 'a' + rng() % 4));
            break;
          case 2:
            codes.push_back(k == 0 ? IDLE : IDLEC);
            break;
          case 3:
            codes.push_back(k % 4 == 0 ? STAMP : STAMPC);
            break;
          case 4:
            codes.push_back(Code(0, 0));
            break;
          default:
            codes.push_back(breakers[rng() % breakers.size()]);
            break;
        }
      }
    }
    CaptureInfo info;
    if (c.beforeEnd > 0) {
      WrappedStore(info, codes, c.beforeEnd);
    } else {
      CaptureBuilder b(info);
      for (uint32_t code : codes) b.Add(code);
    }
    FrameRowWalker walker;
    std::vector<int64_t> starts{0};
    for (int64_t k = 0; k < StoredCount(info); ++k) {
      if (walker.Step(capture::Hi(info, IndexAt(info, k)), c.rule, c.codes, c.cells) &&
          walker.rows > 1)
        starts.push_back(k);
    }
    RowIndex rows;
    rows.Reset(kFrameMode, c.rule, c.codes, c.cells);
    ASSERT_EQ(rows.CountRows(info), walker.rows) << c.cells;
    const std::vector<int64_t> checkpoints = PlainCheckpoints(info, c.rule, c.codes, c.cells);
    ASSERT_EQ(rows.checkpointCount(), checkpoints.size()) << c.cells;
    // A look-up of a checkpoint's own record starts there and walks it alone.
    for (int64_t at : checkpoints) {
      const int64_t before = rows.recordsWalked();
      rows.RowOfIndex(info, IndexAt(info, at));
      EXPECT_EQ(rows.recordsWalked() - before, 1) << c.cells << " " << at;
    }
    for (size_t r = 0; r < starts.size(); r += 101)
      EXPECT_EQ(OffsetOf(info, rows.RowStartIndex(info, static_cast<int64_t>(r))), starts[r]);
  }
}

TEST(FrameRows, RuleForCapture) {
  CaptureInfo info;
  info.settings.protocol = settings::kModbus;
  EXPECT_EQ(RuleForCapture(info), RowRule::kAsync);
  info.settings.protocol = settings::kSpi;
  EXPECT_EQ(RuleForCapture(info), RowRule::kSpi);
  info.settings.protocol = settings::kI2c;
  EXPECT_EQ(RuleForCapture(info), RowRule::kI2c);
  info.settings.model = settings::kModel10A;
  EXPECT_EQ(RuleForCapture(info), RowRule::kAsync);
}

}  // namespace
}  // namespace lmr::view
