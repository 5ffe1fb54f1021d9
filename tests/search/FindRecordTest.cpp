// The search engine against small captures: the matchers and their restarts,
// start rules, wrap rules and every criterion kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/CriteriaText.h"
#include "search/FindRecord.h"
#include "search/RecordFixture.h"

namespace lmr::search {
namespace {

using namespace lmr::test::rec;
using capture::kCaptureCapacity;
using test::Records;
using test::StoreFixture;

SearchCriteria Characters(const std::string& cells) {
  SearchCriteria c(SystemTime{});
  c.kind = kCharacters;
  c.isSet = 1;
  EXPECT_EQ(ParseCells(cells, c), std::nullopt);
  return c;
}

struct Hit {
  int start, end, kind;
  bool operator==(const Hit&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Hit& h) {
  return os << "{" << h.start << ", " << h.end << ", 0x" << std::hex << h.kind << std::dec << "}";
}
constexpr Hit kNone{-9, -9, -9};

Hit Find(SearchCriteria& c, const capture::CaptureInfo& info, int position, int direction) {
  if (!FindRecord(c, info, position, direction)) return kNone;
  return {c.hitStart, c.hitEnd, c.hitKind};
}

struct CharCase {
  const char* name;
  std::vector<uint32_t> records;
  const char* cells;
  int position;
  int direction;
  Hit expected;
};

void PrintTo(const CharCase& c, std::ostream* os) { *os << c.name; }

class CharacterSearch : public ::testing::TestWithParam<CharCase> {};

TEST_P(CharacterSearch, FindsRun) {
  const CharCase& tc = GetParam();
  StoreFixture store;
  store.Load(tc.records);
  SearchCriteria c = Characters(tc.cells);
  EXPECT_EQ(Find(c, store.info, tc.position, tc.direction), tc.expected);
}

const CharCase kCharCases[] = {
    // The failed partial match restarts one record after where it began.
    {"RestartAfterPartialMatch",
     {Sd(0x41), Sd(0x41), Sd(0x42)},
     "41 42",
     -1,
     kForward,
     {1, 2, kHitSd}},
    {"RestartWithLongerPrefix",
     {Sd(0x41), Sd(0x41), Sd(0x41), Sd(0x42)},
     "41 41 42",
     -1,
     kForward,
     {1, 3, kHitSd}},
    {"OtherDirectionDoesNotBreakMatch",
     {Sd(0x41), Rd(0x30), Rd(0x31), Sd(0x42)},
     "41 42",
     -1,
     kForward,
     {0, 3, kHitSd}},
    {"OtherKindsDoNotBreakMatch",
     {Sd(0x41), LineChange(1, 2), Code(5u << 12 | 0x100), Code(0), Sd(0x42)},
     "41 42",
     -1,
     kForward,
     {0, 4, kHitSd}},
    {"RdStream", {Sd(0x41), Rd(0x41), Sd(0x43), Rd(0x42)}, "41 42", -1, kForward, {1, 3, kHitRd}},
    // An error record of the same direction breaks a run of literals ...
    {"ErrorBreaksLiterals", {Sd(0x41), SdErr(1), Sd(0x42)}, "41 42", -1, kForward, kNone},
    {"ErrorIsNotALiteral", {Sd(0x41), SdErr(0x42), Sd(0x42)}, "41 42 42", -1, kForward, kNone},
    // ... but matches the any-byte cell and its own error mark.
    {"ErrorMatchesAnyByte",
     {Sd(0x41), SdErr(1), Sd(0x42)},
     "41 ?? 42",
     -1,
     kForward,
     {0, 2, kHitSd}},
    {"ErrorMatchesItsMark",
     {Sd(0x41), SdErr(1), Sd(0x42)},
     "41 !FE 42",
     -1,
     kForward,
     {0, 2, kHitSd}},
    {"ErrorOtherMarkFails", {Sd(0x41), SdErr(1), Sd(0x42)}, "41 !PE 42", -1, kForward, kNone},
    {"MarkNeverMatchesData", {Sd(0x00)}, "!PE", -1, kForward, kNone},
    // Both streams hold the pattern: the one whose last entry comes first wins.
    {"TieSdCompletesFirst",
     {Sd(0x41), Rd(0x41), Sd(0x42), Rd(0x42)},
     "41 42",
     -1,
     kForward,
     {0, 2, kHitSd}},
    {"TieRdCompletesFirst",
     {Sd(0x41), Rd(0x41), Rd(0x42), Sd(0x42)},
     "41 42",
     -1,
     kForward,
     {1, 2, kHitRd}},
    {"TieBackwardFirstEntryReachedFirst",
     {Sd(0x41), Rd(0x41), Sd(0x42), Rd(0x42)},
     "41 42",
     -1,
     kBackward,
     {1, 3, kHitRd}},
    // An SD restart pauses the RD matcher so each RD record is seen once.
    {"RdMatchSurvivesSdRestart",
     {Rd(0x31), Sd(0x31), Rd(0x32), Sd(0x30), Rd(0x33)},
     "31 32 33",
     -1,
     kForward,
     {0, 4, kHitRd}},
    {"RdPausedRecordsNotCountedTwice",
     {Sd(0x31), Rd(0x31), Sd(0x40), Rd(0x31)},
     "31 31 31",
     -1,
     kForward,
     kNone},
    // Find next starts one after the position, so overlaps are found in turn.
    {"NextFindsOverlap", {Sd(0x41), Sd(0x41), Sd(0x41)}, "41 41", 0, kForward, {1, 2, kHitSd}},
    // Too few records left after the position: the scan begins again at 0.
    {"NextWrapsToOldest", {Sd(0x41), Sd(0x41), Sd(0x41)}, "41 41", 1, kForward, {0, 1, kHitSd}},
    // Find previous starts just before the position.
    {"PreviousFromHitEnd",
     {Sd(0x41), Sd(0x42), Sd(0x41), Sd(0x42)},
     "41 42",
     3,
     kBackward,
     {0, 1, kHitSd}},
    {"PreviousFindsRunEndingInsideHit",
     {Sd(0x41), Sd(0x41), Sd(0x41)},
     "41 41",
     2,
     kBackward,
     {0, 1, kHitSd}},
    {"PreviousFromNothingStartsAtFirst",
     {Sd(0x41), Sd(0x42), Sd(0x41), Sd(0x42)},
     "41 42",
     -1,
     kBackward,
     {2, 3, kHitSd}},
    {"PreviousRestartsAtRememberedEnd",
     {Sd(0x41), Sd(0x42), Sd(0x42), Sd(0x00)},
     "41 42",
     3,
     kBackward,
     {0, 1, kHitSd}},
    // Position 0 counts as the capacity: the backward scan starts at last.
    {"PreviousFromZero", {Sd(0x41), Sd(0x42), Sd(0x43)}, "42", 0, kBackward, {1, 1, kHitSd}},
    // Unwrapped store: a partial match never continues from last round to 0.
    {"UnwrappedNoMatchAcrossEnd", {Sd(0x42), Sd(0x00), Sd(0x41)}, "41 42", 0, kForward, kNone},
    {"UnwrappedBackwardNoMatchAcrossEnd",
     {Sd(0x42), Sd(0x00), Sd(0x41)},
     "41 42",
     2,
     kBackward,
     kNone},
    {"NothingFound", {Sd(0x41), Sd(0x42)}, "43", -1, kForward, kNone},
};

INSTANTIATE_TEST_SUITE_P(Cases, CharacterSearch, ::testing::ValuesIn(kCharCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(CharacterSearchStore, UnwrappedWithFivePatternEntriesStartsOverAtZero) {
  // last = 99; from position 97 too few records remain for five entries.
  std::vector<uint32_t> codes(100, Sd(0x20));
  for (int i = 0; i < 5; ++i) codes[10 + i] = Sd(static_cast<uint8_t>(0x30 + i));
  for (int i = 0; i < 5; ++i) codes[95 + i] = Sd(static_cast<uint8_t>(0x30 + i));
  StoreFixture store;
  store.Load(codes);
  SearchCriteria c = Characters("30 31 32 33 34");
  EXPECT_EQ(Find(c, store.info, 94, kForward), (Hit{95, 99, kHitSd}));
  EXPECT_EQ(Find(c, store.info, 97, kForward), (Hit{10, 14, kHitSd}));
  EXPECT_EQ(Find(c, store.info, 12, kBackward), (Hit{95, 99, kHitSd}));
}

TEST(CharacterSearchStore, WrappedStoreMatchesAcrossTheRingEnd) {
  StoreFixture store;
  store.MakeWrapped(5);
  store.Put(kCaptureCapacity - 1, {Sd(0x41), Sd(0x42)});  // indexes capacity-1 and 0
  SearchCriteria c = Characters("41 42");
  EXPECT_EQ(Find(c, store.info, -1, kForward), (Hit{kCaptureCapacity - 1, 0, kHitSd}));
  EXPECT_EQ(Find(c, store.info, 3, kBackward), (Hit{kCaptureCapacity - 1, 0, kHitSd}));
  // Find next from its start visits every index once and stops where it began.
  EXPECT_EQ(Find(c, store.info, kCaptureCapacity - 2, kForward),
            (Hit{kCaptureCapacity - 1, 0, kHitSd}));
}

TEST(CharacterSearchStore, FailureKeepsThePreviousHitAndEmptyStoreFindsNothing) {
  StoreFixture store;
  store.Load({Sd(0x41), Sd(0x42)});
  SearchCriteria c = Characters("41");
  ASSERT_EQ(Find(c, store.info, -1, kForward), (Hit{0, 0, kHitSd}));
  c = Characters("7E");
  c.hitStart = 0;
  c.hitEnd = 0;
  c.hitKind = kHitSd;
  EXPECT_FALSE(FindRecord(c, store.info, 0, kForward));
  EXPECT_EQ((Hit{c.hitStart, c.hitEnd, c.hitKind}), (Hit{0, 0, kHitSd}));
  EXPECT_FALSE(FindRecord(c, store.info, 0, kBackward));
  EXPECT_EQ((Hit{c.hitStart, c.hitEnd, c.hitKind}), (Hit{0, 0, kHitSd}));

  store.Load(std::vector<uint32_t>{});
  c = Characters("41");
  EXPECT_FALSE(FindRecord(c, store.info, -1, kForward));
}

TEST(CellMatchesTest, MasksRangesAndCodesThatNeverMatch) {
  SearchCriteria c(SystemTime{});
  c.masks[1] = {0x80, 0x01};
  c.ranges[2] = {1, 0x30, 1, 0x39};
  c.ranges[3] = {1, 0x41, 0, 0x00};  // at least 41
  c.ranges[0] = {2, 0x50, 2, 0x10};  // flags other than 1 do not apply
  struct Case {
    settings::DataCell cell;
    bool error;
    uint8_t byte;
    bool matches;
  } cases[] = {
      {{kBitMask, 1}, false, 0x80, true},
      {{kBitMask, 1}, false, 0xFE, true},
      {{kBitMask, 1}, false, 0x81, false},
      {{kBitMask, 1}, false, 0x7E, false},
      {{kBitMask, 1}, true, 0x80, false},
      {{kBitMask, 4}, false, 0x80, false},
      {{kValueRange, 2}, false, 0x30, true},
      {{kValueRange, 2}, false, 0x39, true},
      {{kValueRange, 2}, false, 0x3A, false},
      {{kValueRange, 2}, false, 0x2F, false},
      {{kValueRange, 3}, false, 0xFF, true},
      {{kValueRange, 3}, false, 0x40, false},
      {{kValueRange, 0}, false, 0x00, true},
      {{kValueRange, 0}, false, 0xFF, true},
      {{kValueRange, 2}, true, 0x31, false},
      {{kLiteral, 0x41}, true, 0x41, false},
      {{kErrorMark, 2}, true, 2, true},
      {{kErrorMark, 2}, true, 3, false},
      {{0, 0}, false, 0, false},
      {{100, 4}, false, 4, false},
      {{5, 0x41}, false, 0x41, false},
      {{0x81, 0x41}, false, 0x41, false},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(CellMatches(c, tc.cell, tc.error, tc.byte), tc.matches)
        << "code " << int(tc.cell.code) << " operand " << int(tc.cell.operand) << " error "
        << tc.error << " byte " << int(tc.byte);
  }
}

TEST(ErrorSearch, SelectedKindsOnlyInBothDirections) {
  StoreFixture store;
  store.Load({Sd(0x41), SdErr(0), RdErr(2), SdErr(5), RdErr(4), Sd(0x42), SdErr(3)});
  struct Case {
    uint8_t kinds;
    int position;
    int direction;
    int expected;  // -1: nothing
  } cases[] = {
      {0xFF, -1, kForward, 1},       {kErrorBitPF, -1, kForward, 2}, {kErrorBitOE, -1, kForward, 4},
      {kErrorBitBR, 1, kForward, 6}, {0xFF, 1, kForward, 2},         {0xFF, 6, kForward, 1},
      {0xFF, 4, kBackward, 2},       {kErrorBitPE, 1, kBackward, 1}, {0x00, -1, kForward, -1},
      {0x07, -1, kForward, -1},  // the low bits name no error kind; code 5 never matches
      {0xFF, 0, kBackward, 6},   // backward from 0 goes round to last
  };
  for (const auto& tc : cases) {
    SearchCriteria c(SystemTime{});
    c.kind = kError;
    c.errorKinds = tc.kinds;
    Hit expected = tc.expected < 0 ? kNone : Hit{tc.expected, tc.expected, kHitError};
    EXPECT_EQ(Find(c, store.info, tc.position, tc.direction), expected)
        << "kinds " << int(tc.kinds) << " from " << tc.position << " dir " << tc.direction;
  }
}

// Error searches over a longer store, from every position and both ways,
// against the next or previous error found one record at a time: the scan
// tests records in blocks, so a hit at any place in a block, in the partial
// block at either end of a run and round the end of the store must be found.
TEST(ErrorSearch, EveryStartAgreesWithAStepByStepScan) {
  std::vector<uint32_t> codes(61, Sd(0x41));
  for (int i : {0, 7, 8, 15, 23, 40, 41, 60}) codes[i] = (i % 2 ? RdErr(1) : SdErr(1));
  StoreFixture store;
  store.Load(codes);
  const int n = static_cast<int>(codes.size());
  auto isError = [&](int i) { return capture::KindOf(codes[i]) >= capture::kKindSdError; };
  for (int direction : {kForward, kBackward}) {
    for (int position = -1; position < n; ++position) {
      int expected = -1;
      int i = position < 0 ? 0 : position;
      for (int step = position < 0 ? 0 : 1; step <= n; ++step) {
        int at = direction == kForward ? (i + step) % n : ((i - step) % n + n) % n;
        if (isError(at)) {
          expected = at;
          break;
        }
      }
      SearchCriteria c(SystemTime{});
      c.kind = kError;
      c.errorKinds = 0xFF;
      Hit want = expected < 0 ? kNone : Hit{expected, expected, kHitError};
      EXPECT_EQ(Find(c, store.info, position, direction), want)
          << "from " << position << " dir " << direction;
    }
  }
}

// Records: 0 SD, 1-3 idle 5 ms (unit 1, v 5), 4 SD, 5-7 idle 12.5 ms (unit 4,
// v 125), 8-10 idle with unit 7 (unreadable), 11-13 idle 300 ms (unit 3, v 3).
Records IdleCapture() {
  Records r;
  r.Add(Sd(0x41)).Add(Idle(1, 5)).Add(Sd(0x42)).Add(Idle(4, 125)).Add(Idle(7, 99)).Add(Idle(3, 3));
  return r;
}

TEST(IdleSearch, BoundsInTenthsOfAMillisecond) {
  StoreFixture store;
  store.Load(IdleCapture());
  struct Case {
    int low, high, position, direction, expected;
  } cases[] = {
      {100, 0, -1, kForward, 5},                             // at least 10 ms: 12.5 ms
      {50, 50, -1, kForward, 1},                             // exactly 5 ms
      {51, 0, -1, kForward, 5},    {0, 60, 5, kForward, 8},  // unreadable unit counts as length 0
      {2000, 0, -1, kForward, 11},                           // 300 ms = 3000
      {3001, 0, -1, kForward, -1}, {100, 0, 7, kForward, 11},
      {100, 0, 13, kBackward, 5},  // from the end of the last hit: its head is skipped
      {100, 0, 7, kBackward, 11},  // wraps round to the newest
      {0, 50, 3, kBackward, 8},
  };
  for (const auto& tc : cases) {
    SearchCriteria c(SystemTime{});
    c.kind = kIdle;
    c.idleLow = tc.low;
    c.idleHigh = tc.high;
    Hit expected = tc.expected < 0 ? kNone : Hit{tc.expected, tc.expected + 2, kHitIdle};
    EXPECT_EQ(Find(c, store.info, tc.position, tc.direction), expected)
        << tc.low << ".." << tc.high << " from " << tc.position << " dir " << tc.direction;
  }
}

TEST(IdleSearch, HeadWithoutContinuationsIsAHit) {
  StoreFixture store;
  store.Load({Sd(0x41), Code(5u << 12 | 1u << 8), Sd(0x42), Sd(0x43)});
  SearchCriteria c(SystemTime{});
  c.kind = kIdle;
  c.idleLow = 9999999;
  EXPECT_EQ(Find(c, store.info, -1, kForward), (Hit{1, 3, kHitIdle}));
}

TEST(IdleSearch, FailedBackwardSearchLeavesHitEndMinusOne) {
  StoreFixture store;
  store.Load(IdleCapture());
  SearchCriteria c(SystemTime{});
  c.kind = kIdle;
  c.idleLow = 100;
  c.hitStart = 5;
  c.hitEnd = 7;
  c.hitKind = kHitIdle;
  c.idleLow = 9000;  // nothing that long
  EXPECT_FALSE(FindRecord(c, store.info, c.hitEnd, kBackward));
  EXPECT_EQ(c.hitEnd, -1);
  EXPECT_EQ(c.hitStart, 5);
  // The next find-previous starts at first (index 0), then goes round from the newest.
  c.idleLow = 100;
  EXPECT_EQ(Find(c, store.info, c.hitEnd, kBackward), (Hit{11, 13, kHitIdle}));
  // A failed forward search leaves hitEnd alone.
  c.idleLow = 9000;
  EXPECT_FALSE(FindRecord(c, store.info, 1, kForward));
  EXPECT_EQ(c.hitEnd, 13);
}

SystemTime At(int y, int mo, int d, int h, int mi, int s) {
  SystemTime t;
  t.year = static_cast<uint16_t>(y);
  t.month = static_cast<uint16_t>(mo);
  t.day = static_cast<uint16_t>(d);
  t.hour = static_cast<uint16_t>(h);
  t.minute = static_cast<uint16_t>(mi);
  t.second = static_cast<uint16_t>(s);
  return t;
}

SearchCriteria DateRange(SystemTime low, SystemTime high) {
  SearchCriteria c(SystemTime{});
  c.kind = kDateTime;
  c.dateLow = c.timeLow = low;
  c.dateHigh = c.timeHigh = high;
  return c;
}

TEST(DateTimeSearch, BoundsOnDateAndTime) {
  StoreFixture store;
  Records r;
  r.Add(Sd(0x41))
      .Add(StampRecords({1, 0x26, 0x12, 0x13, 0x11, 0x59, 0x59}))     // 1: 26-12-13 11:59:59
      .Add(StampRecords({1, 0x26, 0x12, 0x13, 0x12, 0x00, 0x00}))     // 5: 26-12-13 12:00:00
      .Add(StampRecords({2, 0, 0x12, 0x13, 0x12, 0x00, 0x00, 0x50}))  // 9: 12-13 12:00:00.50
      .Add(StampRecords({1, 0x26, 0x12, 0x14, 0x00, 0x00, 0x01}));    // 13: 26-12-14 00:00:01
  store.Load(r);
  struct Case {
    SystemTime low, high;
    int position, direction, expected;
  } cases[] = {
      {At(2026, 12, 13, 12, 0, 0), At(2026, 12, 13, 12, 0, 0), -1, kForward, 5},
      {At(2026, 12, 13, 0, 0, 0), At(2026, 12, 13, 23, 59, 59), 1, kForward, 5},
      {At(2026, 12, 13, 12, 0, 1), At(2027, 1, 1, 0, 0, 0), -1, kForward, 13},
      // No year: the stamp at 9 decodes as year 00 and lies below a 2026 bound ...
      {At(2026, 1, 1, 0, 0, 0), At(2026, 12, 31, 23, 59, 59), 5, kForward, 13},
      // ... and satisfies bounds in year 2000.
      {At(2000, 12, 13, 12, 0, 0), At(2000, 12, 13, 12, 0, 1), -1, kForward, 9},
      // 12:00:00.50 lies above an upper bound of 12:00:00 on the same day.
      {At(2000, 12, 13, 0, 0, 0), At(2000, 12, 13, 12, 0, 0), -1, kForward, -1},
      // Backward from the end of a hit: four steps back, before that stamp.
      {At(2026, 1, 1, 0, 0, 0), At(2026, 12, 31, 0, 0, 0), 16, kBackward, 5},
      {At(2026, 1, 1, 0, 0, 0), At(2026, 12, 31, 0, 0, 0), 8, kBackward, 1},
  };
  for (const auto& tc : cases) {
    SearchCriteria c = DateRange(tc.low, tc.high);
    Hit expected = tc.expected < 0 ? kNone : Hit{tc.expected, tc.expected + 3, kHitDateTime};
    EXPECT_EQ(Find(c, store.info, tc.position, tc.direction), expected)
        << "from " << tc.position << " dir " << tc.direction;
  }
}

TEST(DateTimeSearch, UnreadableOrIncompleteStampIsHandled) {
  StoreFixture store;
  Records r;
  r.Add(StampRecords({9, 0x26, 0x12, 0x13, 0x12, 0, 0}))  // unreadable format: date 0, time 0
      .Add(Code(7u << 12 | 1u << 8 | 0x26))               // head without continuations
      .Add(Sd(0x41));
  store.Load(r);
  SearchCriteria c = DateRange(At(2099, 1, 1, 0, 0, 0), At(2099, 1, 1, 0, 0, 0));
  EXPECT_EQ(Find(c, store.info, -1, kForward), (Hit{4, 7, kHitDateTime}));
  c = DateRange(At(2000, 1, 1, 0, 0, 0), At(2000, 1, 1, 0, 0, 0));
  c.dateLow = c.timeLow = SystemTime{};  // year 0, month 0, day 0: the unreadable stamp's 0
  EXPECT_EQ(Find(c, store.info, -1, kForward), (Hit{0, 3, kHitDateTime}));
}

TEST(SearchKinds, UnknownKindOrDirectionFindsNothing) {
  StoreFixture store;
  store.Load({SdErr(0)});
  SearchCriteria c(SystemTime{});
  c.kind = kError;
  EXPECT_FALSE(FindRecord(c, store.info, -1, 2));
  c.kind = 4;
  EXPECT_FALSE(FindRecord(c, store.info, -1, kForward));
}

}  // namespace
}  // namespace lmr::search
