// How the settings pages read a number typed into an edit: trimmed, empty
// refused with one message, out of range with another, each in a modal box
// captioned "確認".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Prompter.h"

namespace lmr::settings {

struct NumberRule {
  int64_t min = 0;
  int64_t max = 0;
  const char* empty = "";       // shown with the information icon
  const char* outOfRange = "";  // shown with the warning icon
  int base = 10;                // 16 for the I2C address
};

// The text as an unsigned number: leading digits of the trimmed text, 0 when
// none parse, saturated at a value above every range when too long.
int64_t ParseUnsigned(const std::string& text, int base = 10);
std::string Trimmed(const std::string& text);

// The accepted value, or nothing after showing the rule's message.
std::optional<int64_t> ReadNumber(const std::string& text, const NumberRule& rule,
                                  platform::Prompter& prompter);

// A combo box's items with the code each one stores.
struct Choice {
  std::string text;
  int32_t code = 0;
};
using Choices = std::vector<Choice>;

// The index of the item storing `code`, or 0 (the first item) when none does.
int IndexOfCode(const Choices& items, int32_t code);
// The item's code, or the first item's for an index outside the list.
int32_t CodeAt(const Choices& items, int index);
// The index of the item with `code`, or -1.
int FindCode(const Choices& items, int32_t code);

}  // namespace lmr::settings
