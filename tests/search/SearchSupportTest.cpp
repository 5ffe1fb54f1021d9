// The view's side of the search commands, the check codes, the idle-bound
// conversion, the packing of date/time bounds and criteria written as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/CheckCodes.h"
#include "search/CriteriaText.h"
#include "search/RecordFixture.h"
#include "search/SearchCommand.h"
#include "support/Doubles.h"

namespace lmr::search {
namespace {

using namespace lmr::test::rec;
using test::StoreFixture;

// The store holds SD records 41 42 41 42 at indices 0 to 3, so the pattern 41 42 occurs at 0 and
// 2.
TEST(ViewSearchTest, CommandsMessagesAndPositions) {
  StoreFixture store;
  store.Load({Sd(0x41), Sd(0x42), Sd(0x41), Sd(0x42)});
  ViewSearch view;
  test::ScriptedPrompter prompter;

  // Nothing defined yet.
  EXPECT_EQ(view.FindNext(store.info), SearchOutcome::kNotSet);
  // The scripted prompter records each message's text, caption and icon, so kNotSet is seen to
  // raise exactly one box.
  ReportOutcome(prompter, view.FindNext(store.info));
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(prompter.messages[0].text, "検索データが設定されていません");
  EXPECT_EQ(prompter.messages[0].caption, "Error");
  EXPECT_EQ(prompter.messages[0].icon, platform::Icon::Information);

  ASSERT_EQ(ParseCells("41 42", view.criteria), std::nullopt);
  view.criteria.isSet = 0x100;  // only the low byte counts
  // With the low byte of isSet zero, the criteria still count as unset.
  EXPECT_EQ(view.FindNext(store.info), SearchOutcome::kNotSet);
  view.criteria.isSet = 1;

  EXPECT_EQ(view.FindNext(store.info), SearchOutcome::kHit);
  EXPECT_EQ(view.searchPosition, 0);
  // From the hit at 0, the next search lands on the second occurrence at 2.
  EXPECT_EQ(view.FindNext(store.info), SearchOutcome::kHit);
  EXPECT_EQ(view.searchPosition, 2);
  // Find previous goes from the hit's end.
  EXPECT_EQ(view.FindPrevious(store.info), SearchOutcome::kHit);
  // Searching back from the hit at 2 to 3 finds the one at 0 to 1.
  EXPECT_EQ(view.searchPosition, 0);
  EXPECT_EQ(view.criteria.hitEnd, 1);

  // A hit raises no message, so the count stays at one.
  ReportOutcome(prompter, SearchOutcome::kHit);
  EXPECT_EQ(prompter.messages.size(), 1u);

  ASSERT_EQ(ParseCells("43", view.criteria), std::nullopt);
  EXPECT_EQ(view.FindNext(store.info), SearchOutcome::kNotFound);
  // A miss leaves searchPosition at the last hit instead of moving it.
  EXPECT_EQ(view.searchPosition, 0);
  ReportOutcome(prompter, SearchOutcome::kNotFound);
  EXPECT_EQ(prompter.messages.back().text, "指定されたデータがありません");

  // Reset drops the position to -1 and clears the hit range and kind.
  view.Reset();
  EXPECT_EQ(view.searchPosition, -1);
  EXPECT_EQ(view.criteria.hitStart, 0);
  EXPECT_EQ(view.criteria.hitEnd, 0);
  EXPECT_EQ(view.criteria.hitKind, kHitNone);
}

TEST(CheckCodesTest, Crc16AndLrc) {
  const std::vector<uint8_t> frame = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
  // CheckCells puts the CRC low byte first, C5 then CD; empty input keeps the start value 0xFFFF.
  EXPECT_EQ(Crc16(frame), 0xCDC5);
  EXPECT_EQ(CheckCells(kCheckCrc16, frame), (std::array<uint8_t, 2>{0xC5, 0xCD}));
  EXPECT_EQ(Crc16({}), 0xFFFF);
  const std::vector<uint8_t> check = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc16(check), 0x4B37);  // the standard check value of CRC-16/MODBUS

  EXPECT_EQ(Lrc(frame), 0xF2);  // 01+03+0A = 0E, two's complement F2
  // LRC cells are the two ASCII hex digits of the check byte, high nibble first, so a single 0x10
  // negates to F0 and is written as 'F' '0'.
  EXPECT_EQ(CheckCells(kCheckLrc, frame), (std::array<uint8_t, 2>{'F', '2'}));
  const std::vector<uint8_t> wraps = {0xFF, 0x02};  // sum 01 (mod 256)
  EXPECT_EQ(Lrc(wraps), 0xFF);
  EXPECT_EQ(Lrc({}), 0x00);
  EXPECT_EQ(CheckCells(kCheckLrc, std::vector<uint8_t>{0x10}), (std::array<uint8_t, 2>{'F', '0'}));
}

// Seconds become units of 0.1 ms rounded to nearest: 0.5 gives 5000 and 0.00004 gives 0. Results
// are clamped at 9999999, and empty, negative or non-numeric text gives 0.
TEST(IdleBoundTest, SecondsAsTheDialogReadsThem) {
  struct Case {
    const char* text;
    int units;
  } cases[] = {
      {"", 0},
      {"0", 0},
      {"0.00005", 1},
      {"0.00004", 0},
      {"0.00015", 2},
      {"1000", 9999999},
      {"999.9999", 9999999},
      {"12a", 0},
      {"-1", 0},
      {"-0.5", 0},
      {"0.5", 5000},
      {"1.23456", 12346},
      {"0.0100", 100},
      {"1e-3", 10},
      {"abc", 0},
      {"  2", 20000},
      {"123456789012345678901", 9999999},
  };
  for (const auto& tc : cases) EXPECT_EQ(IdleBoundFromSeconds(tc.text), tc.units) << tc.text;
}

TEST(PackingTest, BoundsAsBcd) {
  SystemTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 3;
  t.hour = 9;
  t.minute = 45;
  t.second = 7;
  t.milliseconds = 999;
  EXPECT_EQ(PackDate(t), 0x261203u);
  // Both pack as BCD; the time has a zero low byte, so the 999 milliseconds are dropped.
  EXPECT_EQ(PackTime(t), 0x09450700u);
  t.year = 2100;
  // Only the year within the century is kept.
  EXPECT_EQ(PackDate(t) >> 16, 0x00u);
}

TEST(CriteriaTextTest, CellsMasksRangesErrorsAndTimes) {
  SearchCriteria c(SystemTime{});
  ASSERT_EQ(ParseCells("41 ff ?? !PE !fe !PF !BR !OE m0 r3", c), std::nullopt);
  ASSERT_EQ(c.patternLength, 10);
  const settings::DataCell expected[] = {
      {kLiteral, 0x41}, {kLiteral, 0xFF}, {kAnyByte, 0},   {kErrorMark, 0}, {kErrorMark, 1},
      {kErrorMark, 2},  {kErrorMark, 3},  {kErrorMark, 4}, {kBitMask, 0},   {kValueRange, 3}};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(c.pattern[i], expected[i]) << i;
  // A shorter pattern clears the entries after it.
  ASSERT_EQ(ParseCells("42", c), std::nullopt);
  EXPECT_EQ(c.patternLength, 1);
  EXPECT_EQ(c.pattern[1], (settings::DataCell{}));

  for (const char* bad : {"", "4", "412", "GG", "!XX", "m4", "r", "41 ?"}) {
    EXPECT_NE(ParseCells(bad, c), std::nullopt) << bad;
  }
  // Refused texts leave the last accepted pattern in place.
  EXPECT_EQ(c.patternLength, 1);
  std::string tooMany;
  for (int i = 0; i < 257; ++i) tooMany += "00 ";
  // 257 cells are more than a pattern accepts.
  EXPECT_NE(ParseCells(tooMany, c), std::nullopt);

  ASSERT_EQ(ParseMask("2=80/01", c), std::nullopt);
  // ParseMask reads index=mask/value as two-digit hex bytes; index 4 is refused, as it is for m4
  // cells.
  EXPECT_EQ(c.masks[2], (settings::PatternMask{0x80, 0x01}));
  for (const char* bad : {"4=80/01", "2=80", "2=8/01", "2=81/01", "=80/01"}) {
    EXPECT_NE(ParseMask(bad, c), std::nullopt) << bad;
  }

  ASSERT_EQ(ParseRange("1=30:39", c), std::nullopt);
  // An empty side of low:high is stored with its flag at 0.
  EXPECT_EQ(c.ranges[1], (settings::PatternRange{1, 0x30, 1, 0x39}));
  ASSERT_EQ(ParseRange("1=41:", c), std::nullopt);
  EXPECT_EQ(c.ranges[1], (settings::PatternRange{1, 0x41, 0, 0}));
  ASSERT_EQ(ParseRange("0=:7F", c), std::nullopt);
  EXPECT_EQ(c.ranges[0], (settings::PatternRange{0, 0, 1, 0x7F}));
  for (const char* bad : {"1=3:39", "1=30-39", "5=30:39"}) {
    EXPECT_NE(ParseRange(bad, c), std::nullopt) << bad;
  }

  uint8_t kinds = 0;
  ASSERT_EQ(ParseErrorKinds("PE,BR,oe", kinds), std::nullopt);
  EXPECT_EQ(kinds, kErrorBitPE | kErrorBitBR | kErrorBitOE);
  EXPECT_NE(ParseErrorKinds("PE,XX", kinds), std::nullopt);
  EXPECT_NE(ParseErrorKinds("", kinds), std::nullopt);
  // A refused list leaves kinds as it was.
  EXPECT_EQ(kinds, kErrorBitPE | kErrorBitBR | kErrorBitOE);

  SystemTime t;
  // Only YYYY-MM-DD hh:mm:ss with a real date and time is read.
  ASSERT_EQ(ParseDateTime("2026-12-13 12:34:56", t), std::nullopt);
  EXPECT_EQ(PackDate(t), 0x261213u);
  EXPECT_EQ(PackTime(t), 0x12345600u);
  for (const char* bad : {"2026-02-30 00:00:00", "2026-12-13 24:00:00", "2026-12-13",
                          "2026-12-13 12:34:56x", "13.12.2026 12:34:56"}) {
    EXPECT_NE(ParseDateTime(bad, t), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace lmr::search
