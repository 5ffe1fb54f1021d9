// Defaults of the search criteria, the packing of date/time bounds and the
// conversion of idle bounds typed in seconds.
#include "search/SearchCriteria.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

namespace lmr::search {

SystemTime LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets below.
  localtime_r(&now, &tm);
  SystemTime t;
  t.year = static_cast<uint16_t>(tm.tm_year + 1900);
  t.month = static_cast<uint16_t>(tm.tm_mon + 1);
  t.dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  t.day = static_cast<uint16_t>(tm.tm_mday);
  t.hour = static_cast<uint16_t>(tm.tm_hour);
  t.minute = static_cast<uint16_t>(tm.tm_min);
  t.second = static_cast<uint16_t>(tm.tm_sec);
  return t;
}

// By default both date/time bounds are set to the current local time.
SearchCriteria::SearchCriteria() : SearchCriteria(LocalNow()) {}

SearchCriteria::SearchCriteria(const SystemTime& now)
    : dateLow(now), timeLow(now), dateHigh(now), timeHigh(now) {}

uint32_t PackDate(const SystemTime& t) {
  return Bcd2(t.year) << 16 | Bcd2(t.month) << 8 | Bcd2(t.day);
}

uint32_t PackTime(const SystemTime& t) {
  // The packed time is shifted left by 8, which leaves its low byte zero.
  return (Bcd2(t.hour) << 16 | Bcd2(t.minute) << 8 | Bcd2(t.second)) << 8;
}

namespace {

// Seconds written as plain decimal digits ("12", "0.00005", "+3.5") converted
// exactly, so that halves round away from zero whatever binary fractions do.
std::optional<int64_t> ExactTenthsOfMs(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  if (i < s.size() && s[i] == '+') ++i;
  int64_t units = 0;
  bool digits = false;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    digits = true;
    // Digits stop accumulating once units exceed kMaxIdleBound, and the caller clamps the result.
    if (units <= kMaxIdleBound) units = units * 10 + (s[i] - '0');
  }
  units *= 10000;
  if (i < s.size() && s[i] == '.') {
    ++i;
    // The first four fraction digits add 1000, 100, 10 and 1 units. The fifth digit only decides
    // rounding, and later digits are ignored. For "1.23456": 10000 + 2345 = 12345, then the 6
    // rounds this up to 12346.
    int64_t scale = 1000;
    bool roundUp = false;
    for (int place = 0; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
      digits = true;
      int d = s[i] - '0';
      if (place < 4) units += d * scale, scale /= 10;
      if (place == 4) roundUp = d >= 5;
      ++place;
    }
    if (roundUp) ++units;
  }
  // Input with no digits, or with trailing text such as an exponent, is rejected here. The caller
  // then falls back to strtod.
  if (!digits || i != s.size()) return std::nullopt;
  return units;
}

}  // namespace

int IdleBoundFromSeconds(std::string_view text) {
  if (text.empty()) return 0;
  std::string s(text);
  const char* begin = s.c_str();
  char* end = nullptr;
  double seconds = std::strtod(begin, &end);
  // Empty, unparsable, non-finite or negative input gives 0.
  if (end == begin || *end != '\0' || !std::isfinite(seconds) || seconds < 0) return 0;
  double units = 0;
  if (auto exact = ExactTenthsOfMs(text)) {
    units = static_cast<double>(*exact);
  } else {
    // The fallback is used for input like "1e-3": 0.001 × 10000 = 10 units.
    units = std::round(seconds * 10000.0);  // halves away from zero
  }
  if (units > kMaxIdleBound) return kMaxIdleBound;
  return static_cast<int>(units);
}

}  // namespace lmr::search
