// The digits of idle items and time stamps: where each idle unit puts its
// decimal point, which digit groups each stamp format shows on its date line
// and its time line, and the marks a digit cell can carry. The screen, the
// paper and the export files take their digits from here and only lay them
// out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lmr::capture {

struct CaptureInfo;

// The value of an idle item and its unit code (see IdleUnitOf).
struct IdleValue {
  uint32_t value = 0;
  uint32_t unit = 0;
};

// A time stamp as its record carries it (see StampLinesOf).
struct StampValue {
  uint32_t format = 0;
  uint32_t date = 0;  // packed BCD: YYMMDD, or MMDD for formats with hundredths
  uint32_t time = 0;  // packed BCD HHMMSSff
  bool Readable() const;
};

// An idle value is shown as five digits with a decimal point among them.
inline constexpr int kIdlePlaces = 5;

// One idle unit of the instrument.
struct IdleUnit {
  int integerDigits;    // digits before the point
  int fractionDigits;   // digits after it
  uint32_t tenthsOfMs;  // length of one step of the value in 0.1 ms
  const char* name;     // "1 ms"
};
inline constexpr IdleUnit kIdleUnits[] = {
    {2, 3, 10, "1 ms"},
    {3, 2, 100, "10 ms"},
    {4, 1, 1000, "100 ms"},
    {1, 4, 1, "0.1 ms"},
};
// Units 1 (1 ms), 2 (10 ms), 3 (100 ms) and 4 (0.1 ms); nullptr for any
// other unit code, which the instrument never sends for a readable item.
inline const IdleUnit* IdleUnitOf(uint32_t unit) {
  return unit >= 1 && unit <= 4 ? &kIdleUnits[unit - 1] : nullptr;
}

// The digits of one idle value under its unit.
class IdleDigits {
 public:
  IdleDigits(uint32_t value, const IdleUnit& unit) : value_(value), unit_(&unit) {}

  const IdleUnit& Unit() const { return *unit_; }
  // Everything before the point, and the digits after it.
  uint32_t Integer() const;
  uint32_t Fraction() const;
  // The digits at places `high` down to `low` as one number (place 0 is the
  // last digit). The leading place 4 also takes every higher digit, so a
  // value too large for five digits still shows in full there.
  uint32_t Places(int high, int low) const;
  uint32_t Place(int place) const { return Places(place, place); }
  // The place of character `c` of the six-character text ("12.345"), or -1
  // for the point.
  int PlaceAt(int c) const;
  // "12.345": the integer zero-padded to its digits, the point, the fraction.
  std::string Text() const;

 private:
  uint32_t value_;
  const IdleUnit* unit_;
};
// The digits of a readable idle item; nothing for an unreadable unit.
std::optional<IdleDigits> DigitsOfIdle(const IdleValue& v);

// The value unit `unit` shows for the running idle time, which is counted
// in 10 ms steps; a count too long for five digits is held at the last one
// that fits.
IdleValue LiveIdleValue(uint32_t unit, uint32_t tenMs);

// Which digit groups a stamp format shows: the date line and the time line.
// Formats with hundredths carry the date without its year in the record.
struct StampLines {
  bool date;        // month and day on the date line
  bool year;        // the year before them
  bool time;        // hour, minute and second on the time line
  bool hundredths;  // hundredths after the second
};
inline constexpr StampLines kStampLines[] = {
    {true, true, true, false},    // 1: YY/MM/DD, HH:MM:SS
    {true, false, true, true},    // 2: MM/DD, HH:MM:SS.ff
    {true, true, false, false},   // 3: YY/MM/DD
    {false, false, true, false},  // 4: HH:MM:SS
    {false, false, true, true},   // 5: HH:MM:SS.ff
};
// Formats 1..5; nullptr for an unreadable format.
inline const StampLines* StampLinesOf(uint32_t format) {
  return format >= 1 && format <= 5 ? &kStampLines[format - 1] : nullptr;
}
inline bool StampValue::Readable() const { return StampLinesOf(format) != nullptr; }

// The single BCD digits of a stamp (all 0 for an unreadable format; formats
// without a year have year digits 0, formats without hundredths have 0 there).
struct StampDigits {
  uint32_t format = 0;
  int y1 = 0, y0 = 0, m1 = 0, m0 = 0, d1 = 0, d0 = 0;
  int h1 = 0, h0 = 0, n1 = 0, n0 = 0, s1 = 0, s0 = 0, f1 = 0, f0 = 0;
  const StampLines* Lines() const { return StampLinesOf(format); }
  int Year() const { return y1 * 10 + y0; }
  int Month() const { return m1 * 10 + m0; }
  int Day() const { return d1 * 10 + d0; }
  int Hour() const { return h1 * 10 + h0; }
  int Minute() const { return n1 * 10 + n0; }
  int Second() const { return s1 * 10 + s0; }
  int Hundredths() const { return f1 * 10 + f0; }
};
StampDigits DigitsOfStamp(const StampValue& v);
StampDigits DigitsOfStamp(const CaptureInfo& info, int32_t head);

// What stands beside the digit of a digit cell: the high nibble of the
// cell's value, the digit being the low nibble.
enum DigitMark : uint8_t {
  kPointAfter = 0x00,
  kPointBefore = 0x10,
  kSlashAfter = 0x20,
  kSlashBefore = 0x30,
  kColonAfter = 0x40,
  kColonBefore = 0x50,
  kSpaceAfter = 0x60,
  kSpaceBefore = 0x70,
};
// The character of a mark (high nibble 0..7) and whether it comes first.
char DigitMarkChar(unsigned highNibble);
inline bool DigitMarkBefore(unsigned highNibble) { return (highNibble & 1) != 0; }

}  // namespace lmr::capture
