// The search criteria of one data view: what to look for (a run of byte cells
// in one direction, an error, an idle gap or a date/time stamp) and the last hit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "settings/MeasurementSettings.h"

namespace lmr::search {

enum SearchKind : int {
  kCharacters = 0,
  kError = 1,
  kIdle = 2,
  kDateTime = 3,
};

// Codes of pattern cells that take part in searching; every other code never matches.
enum PatternCode : uint8_t {
  kLiteral = 1,
  kAnyByte = 50,
  kErrorMark = 51,
  kBitMask = 60,
  kValueRange = 61,
};

// Bits of `errorKinds`.
inline constexpr uint8_t kErrorBitPE = 0x80;
inline constexpr uint8_t kErrorBitFE = 0x40;
inline constexpr uint8_t kErrorBitPF = 0x20;
inline constexpr uint8_t kErrorBitBR = 0x10;
inline constexpr uint8_t kErrorBitOE = 0x08;
// The bit of error code 0..4 (PE, FE, PF, BR, OE).
inline constexpr uint8_t ErrorKindBit(uint32_t code) {
  return code <= 4 ? static_cast<uint8_t>(0x80u >> code) : 0;
}

// Values of `hitKind`.
inline constexpr int kHitNone = 0;
inline constexpr int kHitSd = 0x1000;
inline constexpr int kHitRd = 0x2000;
inline constexpr int kHitError = 0x3000;
inline constexpr int kHitIdle = 0x5000;
inline constexpr int kHitDateTime = 0x7000;

inline constexpr int kMaxPatternLength = 256;
// The idle bounds as the dialog keeps them (units of 0.1 ms).
inline constexpr int kMaxIdleBound = 9999999;

// A calendar date and time of day as the date/time pickers give it.
struct SystemTime {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t dayOfWeek = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
  bool operator==(const SystemTime&) const = default;
};

// The local time now.
SystemTime LocalNow();

struct SearchCriteria {
  // Defaults with every date/time bound at the local time now.
  SearchCriteria();
  // Defaults with every date/time bound at `now`.
  explicit SearchCriteria(const SystemTime& now);

  int kind = kCharacters;
  int isSet = 0;  // only its low byte counts
  int patternLength = 0;
  std::array<settings::DataCell, kMaxPatternLength> pattern{};
  std::array<settings::PatternMask, 4> masks{};
  std::array<settings::PatternRange, 4> ranges{};
  uint8_t errorKinds = 0xFF;
  int idleLow = 0;   // 0.1 ms units; 0 or less: no bound
  int idleHigh = 0;  // 0.1 ms units; 0 or less: no bound
  SystemTime dateLow;
  SystemTime timeLow;
  SystemTime dateHigh;
  SystemTime timeHigh;
  int hitStart = 0;
  int hitEnd = 0;
  int hitKind = kHitNone;
  // Scratch of the character matchers.
  int sdMatchStart = 0;
  int sdMatchEnd = 0;
  int rdMatchStart = 0;
  int rdMatchEnd = 0;

  bool IsSet() const { return (isSet & 0xFF) != 0; }
};

// Two BCD digits of v mod 100.
inline constexpr uint32_t Bcd2(uint32_t v) { return ((v % 100) / 10) << 4 | (v % 10); }
// A date bound as the stamps carry it: BCD YYMMDD in bits 23..0.
uint32_t PackDate(const SystemTime& t);
// A time bound as the stamps carry it: BCD HHMMSS in bits 31..8, fraction 00.
uint32_t PackTime(const SystemTime& t);

// An idle bound typed in seconds, converted as the search dialog converts it:
// an empty text, trailing characters or a negative number give 0; otherwise
// seconds x 10000 rounded half away from zero and held to 0..9,999,999.
int IdleBoundFromSeconds(std::string_view text);

}  // namespace lmr::search
