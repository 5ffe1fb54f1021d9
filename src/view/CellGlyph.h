// What a cell code shows: every double-byte cell code the view, the transmit
// list and the data-input dialog draw, turned into a short text (a control
// name, a character, two hexadecimal digits, a mark, digits with a decimal
// point or a separator) that a surface paints and tests and tools print.
#pragma once

#include <cstdint>
#include <string>

namespace lmr::view {

enum class GlyphKind {
  kUnknown,    // a code no rule produces: drawn as "??"
  kBlank,      // the blanking code, nothing visible
  kCharacter,  // a data byte in the character view (control name, character)
  kHex,        // a data byte as two hexadecimal digits
  kDigits,     // a digit with a decimal point or a date/time separator
  kNumber,     // two decimal digits of an idle or stamp item
  kMark,       // an error mark or an idle label
  kPattern,    // search and trigger pattern cells: any byte, bit mask, value range
  kCheckByte,  // a CRC/LRC byte of a transmit message
};

struct Glyph {
  // UTF-8, always two columns wide on a monospace terminal (half-width
  // katakana take one column, so " ｱ" is two).
  std::string text;
  GlyphKind kind = GlyphKind::kUnknown;
  bool operator==(const Glyph&) const = default;
};

// The glyph of a cell code.
Glyph CellGlyph(uint16_t code);

}  // namespace lmr::view
