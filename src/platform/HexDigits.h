// Reading hexadecimal digits. The instrument's replies, its firmware and
// screen files, the typed search cells and the command line all read them;
// each caller says which letters it takes and what a character that is not a
// digit does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lmr::platform {

// Which letters are the digits 10 to 15.
enum class HexLetters : uint8_t {
  kAnyCase,    // A-F and a-f
  kUpperCase,  // A-F only
};

// What a character that is not a digit does to the number it stands in.
enum class BadHexDigit : uint8_t {
  kReject,  // the number has no value
  kZero,    // the character counts as the digit 0
};

struct HexRule {
  HexLetters letters = HexLetters::kAnyCase;
  BadHexDigit bad = BadHexDigit::kReject;
  // A text may begin with "0x" or "0X" (ParseHex only).
  bool prefix = false;
};

// The value 0..15 of the digit `c`; -1 for any other character.
constexpr int HexDigitValue(int c, HexLetters letters = HexLetters::kAnyCase) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (letters == HexLetters::kAnyCase && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The `count` digits from `p` (at most eight), the most significant first.
template <class Char>
constexpr std::optional<uint32_t> ReadHex(const Char* p, std::size_t count, HexRule rule = {}) {
  static_assert(sizeof(Char) == 1, "digits are single bytes");
  uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    int digit = HexDigitValue(static_cast<unsigned char>(p[i]), rule.letters);
    if (digit < 0) {
      if (rule.bad == BadHexDigit::kReject) return std::nullopt;
      digit = 0;
    }
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

// The whole of `text` as one to eight digits, after "0x" when the rule allows
// it; nothing for an empty or longer text.
constexpr std::optional<uint32_t> ParseHex(std::string_view text, HexRule rule = {}) {
  if (rule.prefix && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  if (text.empty() || text.size() > 8) return std::nullopt;
  return ReadHex(text.data(), text.size(), rule);
}

// Two digits as a byte.
template <class Char>
constexpr std::optional<uint8_t> ReadHexByte(const Char* p, HexRule rule = {}) {
  const auto v = ReadHex(p, 2, rule);
  if (!v) return std::nullopt;
  return static_cast<uint8_t>(*v);
}

}  // namespace lmr::platform
