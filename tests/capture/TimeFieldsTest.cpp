// Idle units, stamp formats and the digits every view of them shares.
#include <gtest/gtest.h>

#include <string>

#include "capture/TimeFields.h"

namespace lmr::capture {
namespace {

struct IdleCase {
  uint32_t unit;
  uint32_t value;
  std::string text;
};

class IdleText : public testing::TestWithParam<IdleCase> {};

// Each case checks that the text, the integer part and the fraction part agree; for unit 2 and
// value 12345 the text is "123.45", Integer() is 123 and Fraction() is 45.
TEST_P(IdleText, SplitsAroundTheUnitsPoint) {
  const IdleCase& c = GetParam();
  const auto d = DigitsOfIdle({c.value, c.unit});
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->Text(), c.text);
  // The expected text is split at its point, and each side is parsed as a number. "00.009"
  // therefore gives a fraction of 9, because std::stoul drops the leading zeros.
  const size_t point = c.text.find('.');
  EXPECT_EQ(d->Integer(), std::stoul(c.text.substr(0, point)));
  EXPECT_EQ(d->Fraction(), std::stoul(c.text.substr(point + 1)));
  // A value of 100000 or more widens the integer beyond kIdlePlaces digits, so its text is longer
  // than the loop below can rebuild.
  if (c.value >= 100000) return;
  // Character by character, the places give back the same six characters.
  std::string rebuilt;
  // The loop makes one pass per character: kIdlePlaces digits plus the point. PlaceAt gives a
  // negative number for the point, and otherwise the place index whose digit fills that character.
  // For "12.345", character 0 maps to place 4 and the last character maps to place 0.
  for (int ch = 0; ch <= kIdlePlaces; ++ch) {
    const int place = d->PlaceAt(ch);
    rebuilt += place < 0 ? '.' : static_cast<char>('0' + d->Place(place));
  }
  EXPECT_EQ(rebuilt, c.text);
}

// Every unit is tried at zero, at a single digit, at a mid value and at the five-digit maximum.
// The two extra cases go past five digits.
INSTANTIATE_TEST_SUITE_P(
    EveryUnit, IdleText,
    testing::Values(IdleCase{1, 0, "00.000"}, IdleCase{1, 9, "00.009"},
                    IdleCase{1, 12345, "12.345"}, IdleCase{1, 99999, "99.999"},
                    IdleCase{2, 0, "000.00"}, IdleCase{2, 9, "000.09"},
                    IdleCase{2, 12345, "123.45"}, IdleCase{2, 99999, "999.99"},
                    IdleCase{3, 0, "0000.0"}, IdleCase{3, 9, "0000.9"},
                    IdleCase{3, 12345, "1234.5"}, IdleCase{3, 99999, "9999.9"},
                    IdleCase{4, 0, "0.0000"}, IdleCase{4, 9, "0.0009"},
                    IdleCase{4, 12345, "1.2345"}, IdleCase{4, 99999, "9.9999"},
                    // More than five digits widen the integer, never wrap it.
                    IdleCase{1, 123456, "123.456"}, IdleCase{4, 0xFFFFFFFF, "429496.7295"}));

// Integer and fraction digits always add up to kIdlePlaces, so only the point moves between units.
// tenthsOfMs is one unit's step in 0.1 ms: unit 3 steps 1000 tenths, which is 100 ms.
TEST(IdleUnits, StepsAndNamesOfTheFourUnits) {
  struct Case {
    uint32_t unit;
    int integerDigits, fractionDigits;
    uint32_t tenthsOfMs;
    std::string name;
  };
  const Case cases[] = {{1, 2, 3, 10, "1 ms"},
                        {2, 3, 2, 100, "10 ms"},
                        {3, 4, 1, 1000, "100 ms"},
                        {4, 1, 4, 1, "0.1 ms"}};
  for (const Case& c : cases) {
    const IdleUnit* u = IdleUnitOf(c.unit);
    ASSERT_NE(u, nullptr) << c.unit;
    EXPECT_EQ(u->integerDigits, c.integerDigits) << c.unit;
    EXPECT_EQ(u->fractionDigits, c.fractionDigits) << c.unit;
    EXPECT_EQ(u->integerDigits + u->fractionDigits, kIdlePlaces) << c.unit;
    EXPECT_EQ(u->tenthsOfMs, c.tenthsOfMs) << c.unit;
    EXPECT_EQ(u->name, c.name) << c.unit;
  }
  // Codes 0, 5 and 15 name no unit. IdleUnitOf then gives null, and DigitsOfIdle gives no value.
  for (uint32_t unreadable : {0u, 5u, 15u}) {
    EXPECT_EQ(IdleUnitOf(unreadable), nullptr) << unreadable;
    EXPECT_FALSE(DigitsOfIdle({123, unreadable}).has_value()) << unreadable;
  }
}

// Places count from the right. Place(0) is the last digit, and Places(hi, lo) reads places hi down
// to lo as one number, so Places(3, 2) is 45. The leading place 4 keeps every higher digit:
// Place(4) is 123 and Places(4, 3) is 1234.
TEST(IdleUnits, PlacesGroupDigitsAndTheLeadingPlaceKeepsTheRest) {
  const IdleDigits d(1234567, *IdleUnitOf(1));
  EXPECT_EQ(d.Place(0), 7u);
  EXPECT_EQ(d.Places(1, 0), 67u);
  EXPECT_EQ(d.Places(3, 2), 45u);
  EXPECT_EQ(d.Place(3), 4u);
  EXPECT_EQ(d.Place(4), 123u);
  EXPECT_EQ(d.Places(4, 3), 1234u);
}

// LiveIdleValue converts a running count of 10 ms ticks into the unit's value and caps it at the
// largest five-digit multiple of the unit's step. In unit 1 the count is multiplied by 10, so 1234
// becomes 12340 and 20000 caps at 99990. In unit 3 the count is divided by 10, so 12345 becomes
// 1234. In unit 4 the count is multiplied by 100, so 5000 caps at 99900.
TEST(IdleUnits, LiveCountInTenMillisecondsHeldAtFiveDigits) {
  struct Case {
    uint32_t unit, tenMs, value;
  };
  const Case cases[] = {
      {1, 0, 0},        {1, 1234, 12340},   {1, 9999, 99990},  {1, 20000, 99990},
      {2, 12345, 12345}, {2, 99999, 99999}, {2, 100000, 99999}, {3, 12345, 1234},
      {3, 999999, 99999}, {3, 0xFFFFFFFF, 99999}, {4, 5, 500},  {4, 999, 99900},
      {4, 5000, 99900},
  };
  for (const Case& c : cases) {
    const IdleValue v = LiveIdleValue(c.unit, c.tenMs);
    EXPECT_EQ(v.value, c.value) << c.unit << " " << c.tenMs;
    EXPECT_EQ(v.unit, c.unit);
  }
}

// The digits of each stamp format on its date line and its time line, as
// the groups the format names would read.
std::string DateLine(const StampDigits& s) {
  // A null Lines(), or a line the format does not show, gives an empty string. Formats 0 and 6
  // show nothing on either line.
  const StampLines* l = s.Lines();
  if (!l || !l->date) return "";
  // The year group appears only for formats whose lines carry a year. Format 2 shows "12/31".
  std::string text = l->year ? std::to_string(s.y1) + std::to_string(s.y0) + "/" : "";
  return text + std::to_string(s.m1) + std::to_string(s.m0) + "/" + std::to_string(s.d1) +
         std::to_string(s.d0);
}
std::string TimeLine(const StampDigits& s) {
  const StampLines* l = s.Lines();
  if (!l || !l->time) return "";
  std::string text = std::to_string(s.h1) + std::to_string(s.h0) + ":" + std::to_string(s.n1) +
                     std::to_string(s.n0) + ":" + std::to_string(s.s1) + std::to_string(s.s0);
  // Only formats that carry hundredths (2 and 5 in the cases) append ".ff".
  if (l->hundredths) text += "." + std::to_string(s.f1) + std::to_string(s.f0);
  return text;
}

struct StampCase {
  uint32_t format;
  // Each hex digit is one decimal digit of the stamp, so 0x261231 reads as year 26, month 12, day
  // 31.
  uint32_t date, time;  // as decoded: YYMMDD or MMDD, HHMMSSff
  std::string dateLine, timeLine;
};

class StampFormats : public testing::TestWithParam<StampCase> {};

TEST_P(StampFormats, ShowTheirGroupsOnEachLine) {
  const StampCase& c = GetParam();
  const StampDigits s = DigitsOfStamp(StampValue{c.format, c.date, c.time});
  EXPECT_EQ(DateLine(s), c.dateLine);
  EXPECT_EQ(TimeLine(s), c.timeLine);
}

// Format 3 shows the date alone. Formats 4 and 5 show the time alone and ignore the date field,
// and only format 5 adds hundredths.
INSTANTIATE_TEST_SUITE_P(
    EveryFormat, StampFormats,
    testing::Values(StampCase{1, 0x261231, 0x23595800, "26/12/31", "23:59:58"},
                    StampCase{2, 0x1231, 0x23595899, "12/31", "23:59:58.99"},
                    StampCase{3, 0x000101, 0x00000000, "00/01/01", ""},
                    StampCase{4, 0x991130, 0x09050700, "", "09:05:07"},
                    StampCase{5, 0x0704, 0x00000001, "", "00:00:00.01"},
                    StampCase{0, 0x261231, 0x23595800, "", ""},
                    StampCase{6, 0x261231, 0x23595800, "", ""}));

// Each accessor joins its two digits into one number, so y1 and y0 give the Year() of 26.
TEST(StampFormats, NumbersOfTheDigitGroups) {
  const StampDigits s = DigitsOfStamp(StampValue{1, 0x261231, 0x23595800});
  EXPECT_EQ(s.Year(), 26);
  EXPECT_EQ(s.Month(), 12);
  EXPECT_EQ(s.Day(), 31);
  EXPECT_EQ(s.Hour(), 23);
  EXPECT_EQ(s.Minute(), 59);
  EXPECT_EQ(s.Second(), 58);
  EXPECT_EQ(s.Hundredths(), 0);
  // A format with hundredths has no year in its record.
  EXPECT_EQ(DigitsOfStamp(StampValue{2, 0x1231, 0x23595899}).Year(), 0);
  EXPECT_EQ(DigitsOfStamp(StampValue{2, 0x1231, 0x23595899}).Hundredths(), 99);
}

// Marks come in pairs that share one character. The even mark of each pair goes after its digit
// and the odd mark goes before it.
TEST(DigitMarks, CharacterAndSideOfEachMark) {
  const char chars[] = {'.', '.', '/', '/', ':', ':', ' ', ' '};
  for (unsigned n = 0; n < 8; ++n) {
    EXPECT_EQ(DigitMarkChar(n), chars[n]) << n;
    EXPECT_EQ(DigitMarkBefore(n), n % 2 == 1) << n;
  }
}

}  // namespace
}  // namespace lmr::capture
