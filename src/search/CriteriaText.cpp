// Parsers of search criteria written as text.
#include "search/CriteriaText.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/HexDigits.h"

namespace lmr::search {
namespace {

// Every separator ends a part, and empty parts are kept: "a//b" gives {"a", "", "b"}, "80/" gives
// {"80", ""}, and empty text gives one empty part. The loop runs while begin <= size so that a
// trailing separator still yields its empty last part.
std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find(sep, begin);
    if (end == std::string_view::npos) end = text.size();
    parts.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

// Runs of whitespace separate words and are never returned. Empty or all-space text gives no
// words, which ParseCells reports as "no cells given".
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t begin = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > begin) words.push_back(text.substr(begin, i - begin));
  }
  return words;
}

// Exactly two hexadecimal digits (either case).
std::optional<uint8_t> HexByte(std::string_view s) {
  // The length test comes before the read, so "4", "041" and "" are all refused.
  if (s.size() != 2) return std::nullopt;
  return platform::ReadHexByte(s.data());
}

// "N=" with N 0..3; returns N and leaves the rest in `text`.
std::optional<int> SlotPrefix(std::string_view& text) {
  // The size test comes first, so text[1] is read only when it exists. "2=80/01" gives 2 and
  // leaves "80/01".
  if (text.size() < 2 || text[1] != '=' || text[0] < '0' || text[0] > '3') return std::nullopt;
  int n = text[0] - '0';
  text.remove_prefix(2);
  return n;
}

// A name's index is its error code: PE 0, FE 1, PF 2, BR 3, OE 4.
constexpr std::array<std::string_view, 5> kErrorNames = {"PE", "FE", "PF", "BR", "OE"};

// Only two-character names match, in either case: "pe" and "Pe" both give 0.
std::optional<uint8_t> ErrorCodeOf(std::string_view name) {
  for (size_t i = 0; i < kErrorNames.size(); ++i) {
    if (name.size() == 2 &&
        std::toupper(static_cast<unsigned char>(name[0])) == kErrorNames[i][0] &&
        std::toupper(static_cast<unsigned char>(name[1])) == kErrorNames[i][1])
      return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

std::optional<settings::DataCell> CellOf(std::string_view word) {
  if (word == "??") return settings::DataCell{kAnyByte, 0};
  if (word.size() == 3 && word[0] == '!') {
    if (auto code = ErrorCodeOf(word.substr(1))) return settings::DataCell{kErrorMark, *code};
    return std::nullopt;
  }
  if (word.size() == 2 && (word[0] == 'm' || word[0] == 'r') && word[1] >= '0' && word[1] <= '3') {
    auto n = static_cast<uint8_t>(word[1] - '0');
    return settings::DataCell{word[0] == 'm' ? kBitMask : kValueRange, n};
  }
  if (auto b = HexByte(word)) return settings::DataCell{kLiteral, *b};
  return std::nullopt;
}

}  // namespace

ParseError ParseCells(std::string_view text, SearchCriteria& criteria) {
  auto words = Words(text);
  if (words.empty()) return "no cells given";
  if (words.size() > kMaxPatternLength)
    return "more than " + std::to_string(kMaxPatternLength) + " cells";
  // Cells are written as they are parsed. A bad word therefore returns after the earlier cells are
  // already in the pattern, while patternLength keeps its old value.
  for (size_t i = 0; i < words.size(); ++i) {
    auto cell = CellOf(words[i]);
    if (!cell) return "not a cell: \"" + std::string(words[i]) + "\"";
    criteria.pattern[i] = *cell;
  }
  // Entries past the new length are reset, so no cells from a longer earlier pattern stay behind.
  for (size_t i = words.size(); i < criteria.pattern.size(); ++i) criteria.pattern[i] = {};
  criteria.patternLength = static_cast<int>(words.size());
  return std::nullopt;
}

ParseError ParseMask(std::string_view text, SearchCriteria& criteria) {
  std::string_view rest = text;
  auto n = SlotPrefix(rest);
  auto parts = Split(rest, '/');
  // "0=80/01" gives slot 0 and the parts {"80", "01"}. A missing or bad prefix, and any count of
  // parts other than two, all give this one message.
  if (!n || parts.size() != 2) return "a mask is N=ONES/ZEROS with N 0..3, e.g. 0=80/01";
  auto ones = HexByte(parts[0]), zeros = HexByte(parts[1]);
  if (!ones || !zeros)
    return "mask bits must be two hex digits each: \"" + std::string(text) + "\"";
  // A bit required both as one and as zero could never match, so it is refused. 80/01 passes
  // because 0x80 & 0x01 is 0.
  if ((*ones & *zeros) != 0)
    return "a mask bit cannot be both one and zero: \"" + std::string(text) + "\"";
  criteria.masks[*n] = {*ones, *zeros};
  return std::nullopt;
}

ParseError ParseRange(std::string_view text, SearchCriteria& criteria) {
  std::string_view rest = text;
  auto n = SlotPrefix(rest);
  auto parts = Split(rest, ':');
  if (!n || parts.size() != 2) return "a range is N=LO:HI with N 0..3, e.g. 1=30:39";
  settings::PatternRange r;
  for (int side = 0; side < 2; ++side) {
    // An empty side is skipped, so "41:" sets only lowOn = 1 and low = 0x41.
    if (parts[side].empty()) continue;
    auto b = HexByte(parts[side]);
    if (!b) return "range bounds must be two hex digits: \"" + std::string(text) + "\"";
    (side == 0 ? r.lowOn : r.highOn) = 1;
    (side == 0 ? r.low : r.high) = *b;
  }
  // The slot is replaced whole by r, so a side left empty takes r's initial value, not the slot's
  // previous bound.
  criteria.ranges[*n] = r;
  return std::nullopt;
}

ParseError ParseErrorKinds(std::string_view text, uint8_t& errorKinds) {
  // The kinds are built in a local, so errorKinds is unchanged on failure. Empty text gives one
  // empty name and fails. A repeated name sets the same bit again.
  uint8_t kinds = 0;
  for (auto name : Split(text, ',')) {
    auto code = ErrorCodeOf(name);
    if (!code) return "not an error kind (PE, FE, PF, BR, OE): \"" + std::string(name) + "\"";
    kinds |= ErrorKindBit(*code);
  }
  errorKinds = kinds;
  return std::nullopt;
}

ParseError ParseDateTime(std::string_view text, SystemTime& out) {
  std::string s(text);
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  int used = 0;
  // %n counts the characters consumed. Requiring it to equal the length refuses trailing text such
  // as "2024-01-02 03:04:05x".
  if (std::sscanf(s.c_str(), "%4u-%2u-%2u %2u:%2u:%2u%n", &y, &mo, &d, &h, &mi, &sec, &used) != 6 ||
      static_cast<size_t>(used) != s.size())
    return "a date and time is \"YYYY-MM-DD HH:MM:SS\": \"" + s + "\"";
  std::chrono::year_month_day ymd{std::chrono::year(static_cast<int>(y)), std::chrono::month(mo),
                                  std::chrono::day(d)};
  // ok() refuses dates such as 2023-02-30, and years before 1601 are refused too.
  if (!ymd.ok() || y < 1601 || h > 23 || mi > 59 || sec > 59)
    return "no such date and time: \"" + s + "\"";
  out.year = static_cast<uint16_t>(y);
  out.month = static_cast<uint16_t>(mo);
  out.day = static_cast<uint16_t>(d);
  out.dayOfWeek =
      static_cast<uint16_t>(std::chrono::weekday(std::chrono::sys_days(ymd)).c_encoding());
  out.hour = static_cast<uint16_t>(h);
  out.minute = static_cast<uint16_t>(mi);
  out.second = static_cast<uint16_t>(sec);
  out.milliseconds = 0;
  return std::nullopt;
}

}  // namespace lmr::search
