// Idle units, stamp formats and their digits.
#include "capture/TimeFields.h"

#include <algorithm>

#include "capture/CaptureStore.h"

namespace lmr::capture {
namespace {

constexpr uint32_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000};

}  // namespace

uint32_t IdleDigits::Integer() const { return value_ / kPowersOfTen[unit_->fractionDigits]; }

uint32_t IdleDigits::Fraction() const { return value_ % kPowersOfTen[unit_->fractionDigits]; }

uint32_t IdleDigits::Places(int high, int low) const {
  const uint32_t shifted = value_ / kPowersOfTen[low];
  return high >= kIdlePlaces - 1 ? shifted : shifted % kPowersOfTen[high - low + 1];
}

int IdleDigits::PlaceAt(int c) const {
  const int point = unit_->integerDigits;
  if (c == point) return -1;
  return c < point ? kIdlePlaces - 1 - c : kIdlePlaces - c;
}

std::string IdleDigits::Text() const {
  // Written from the last digit back: at most ten integer digits, the point
  // and four fraction digits.
  char text[16];
  char* p = text + sizeof text;
  uint32_t fraction = Fraction();
  for (int k = 0; k < unit_->fractionDigits; ++k, fraction /= 10)
    *--p = static_cast<char>('0' + fraction % 10);
  *--p = '.';
  uint32_t integer = Integer();
  for (int k = 0; k < unit_->integerDigits || integer != 0; ++k, integer /= 10)
    *--p = static_cast<char>('0' + integer % 10);
  return std::string(p, text + sizeof text);
}

std::optional<IdleDigits> DigitsOfIdle(const IdleValue& v) {
  const IdleUnit* unit = IdleUnitOf(v.unit);
  if (!unit) return std::nullopt;
  return IdleDigits(v.value, *unit);
}

IdleValue LiveIdleValue(uint32_t unit, uint32_t tenMs) {
  const IdleUnit* u = IdleUnitOf(unit);
  if (!u) return {0, unit};
  // A count below 1000 * tenthsOfMs gives a value below 100000.
  const uint32_t count = std::min(tenMs, 1000 * u->tenthsOfMs - 1);
  return {static_cast<uint32_t>(uint64_t{count} * 100 / u->tenthsOfMs), unit};
}

StampDigits DigitsOfStamp(const StampValue& v) {
  StampDigits s;
  s.format = v.format;
  auto digit = [](uint32_t word, int shift) { return static_cast<int>((word >> shift) & 0xF); };
  // Formats without a year leave bits 16..23 of the date 0; formats without
  // hundredths leave the low byte of the time 0.
  s.y1 = digit(v.date, 20), s.y0 = digit(v.date, 16);
  s.m1 = digit(v.date, 12), s.m0 = digit(v.date, 8);
  s.d1 = digit(v.date, 4), s.d0 = digit(v.date, 0);
  s.h1 = digit(v.time, 28), s.h0 = digit(v.time, 24);
  s.n1 = digit(v.time, 20), s.n0 = digit(v.time, 16);
  s.s1 = digit(v.time, 12), s.s0 = digit(v.time, 8);
  s.f1 = digit(v.time, 4), s.f0 = digit(v.time, 0);
  return s;
}

StampDigits DigitsOfStamp(const CaptureInfo& info, int32_t head) {
  return DigitsOfStamp(DecodeStamp(info, head));
}

char DigitMarkChar(unsigned highNibble) {
  static constexpr char kMarks[] = {'.', '.', '/', '/', ':', ':', ' ', ' '};
  return highNibble < 8 ? kMarks[highNibble] : '?';
}

}  // namespace lmr::capture
