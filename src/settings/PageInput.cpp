// Reading the numbers typed into the settings pages.
#include "settings/PageInput.h"

#include <cctype>

namespace lmr::settings {

namespace {
// Caps ParseUnsigned: 2^40 (1099511627776) is returned as soon as the value reaches it, so a long
// string of digits cannot overflow int64_t.
constexpr int64_t kSaturated = int64_t{1} << 40;

// Any character that is not a hex digit gives 99, which is at least any base used, so the parse
// loop stops on it.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}
}  // namespace

std::string Trimmed(const std::string& text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

// Reads leading digits after an optional plus sign and stops at the first character not valid in
// `base`. For example, "  +12ab" in base 10 gives 12, because 'a' is 10 and not below the base;
// "ff" in base 16 gives 255.
int64_t ParseUnsigned(const std::string& text, int base) {
  std::string t = Trimmed(text);
  size_t i = 0;
  if (i < t.size() && t[i] == '+') ++i;
  int64_t value = 0;
  for (; i < t.size(); ++i) {
    int d = DigitValue(t[i]);
    if (d >= base) break;
    value = value * base + d;
    if (value >= kSaturated) return kSaturated;
  }
  return value;
}

std::optional<int64_t> ReadNumber(const std::string& text, const NumberRule& rule,
                                  platform::Prompter& prompter) {
  // Text of only white space counts as empty and gets the empty message.
  std::string t = Trimmed(text);
  if (t.empty()) {
    prompter.Message(rule.empty, platform::kCaptionConfirm, platform::Icon::Information);
    return std::nullopt;
  }
  // A minus sign makes the unsigned reading wrap far beyond every range.
  int64_t value = t[0] == '-' ? kSaturated : ParseUnsigned(t, rule.base);
  if (value < rule.min || value > rule.max) {
    prompter.Message(rule.outOfRange, platform::kCaptionConfirm, platform::Icon::Warning);
    return std::nullopt;
  }
  return value;
}

// Linear search; with duplicate codes the first matching item wins.
int FindCode(const Choices& items, int32_t code) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].code == code) return static_cast<int>(i);
  return -1;
}

int IndexOfCode(const Choices& items, int32_t code) {
  int i = FindCode(items, code);
  return i < 0 ? 0 : i;
}

// An empty list gives code 0.
int32_t CodeAt(const Choices& items, int index) {
  if (items.empty()) return 0;
  if (index < 0 || index >= static_cast<int>(items.size())) return items[0].code;
  return items[static_cast<size_t>(index)].code;
}

}  // namespace lmr::settings
