// Decoding of cell codes into the text their glyph shows.
#include "view/CellGlyph.h"

#include <array>

#include "capture/ByteTables.h"
#include "capture/TimeFields.h"

namespace lmr::view {
namespace {

std::string Hex(unsigned b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(b >> 4) & 0xF], kDigits[b & 0xF]};
}

Glyph ByteGlyph(unsigned b) {
  // Bytes 80..A0 and E0..FF have no character: their character cell shows the
  // same two hexadecimal digits as the hexadecimal view.
  bool hex = (b >= 0x80 && b <= 0xA0) || b >= 0xE0;
  return {capture::ByteTextUtf8(capture::ByteTable::Padded, static_cast<uint8_t>(b)),
          hex ? GlyphKind::kHex : GlyphKind::kCharacter};
}

// Style-3 values: a digit (low nibble) with a mark beside it (high nibble).
Glyph DigitGlyph(unsigned v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const char d = kDigits[v & 0xF];
  const unsigned mark = v >> 4;
  if (mark >= 8) return {"??", GlyphKind::kUnknown};
  const char m = capture::DigitMarkChar(mark);
  return {capture::DigitMarkBefore(mark) ? std::string{m, d} : std::string{d, m},
          GlyphKind::kDigits};
}

// Marks 8EA0..8EBF: the error marks and the idle labels.
Glyph MarkGlyph(unsigned n) {
  static constexpr std::array<const char*, 5> kErrors{"PE", "FE", "PF", "BR", "OE"};
  if (n < kErrors.size()) return {kErrors[n], GlyphKind::kMark};
  switch (n) {
    case 0x10:
      return {"ID", GlyphKind::kMark};
    case 0x11:
      return {"LE", GlyphKind::kMark};
    case 0x12:
      return {"D+", GlyphKind::kMark};
    case 0x1F:
      return {"s ", GlyphKind::kMark};
    default:
      return {"??", GlyphKind::kUnknown};
  }
}

// Search and trigger pattern cells above the marks.
Glyph PatternGlyph(unsigned n) {
  if (n == 0) return {"**", GlyphKind::kPattern};
  if (n >= 4 && n < 8) return {std::string{'M', static_cast<char>('0' + n - 3)}, GlyphKind::kPattern};
  if (n >= 8 && n < 12) return {std::string{'R', static_cast<char>('0' + n - 7)}, GlyphKind::kPattern};
  return {"??", GlyphKind::kUnknown};
}

Glyph CheckGlyph(unsigned b, bool hexView) {
  if (hexView) return {Hex(b), GlyphKind::kCheckByte};
  return {ByteGlyph(b).text, GlyphKind::kCheckByte};
}

// A check byte code E180.. (character view) or E380.. (hexadecimal view).
bool CheckByte(unsigned code, unsigned base, unsigned& b) {
  unsigned lead = base;  // E180 or E380
  if (code >= lead && code < lead + 0x70) {
    b = code - lead;
    return true;
  }
  if (code >= lead + 0xC0 && code < lead + 0xF0) {  // bytes 70..9F at base + 50
    b = code - (lead + 0x50);
    return true;
  }
  if (code >= lead + 0x100 && code < lead + 0x160) {  // bytes A0..FF at base + 60
    b = code - (lead + 0x60);
    return true;
  }
  return false;
}

}  // namespace

Glyph CellGlyph(uint16_t code) {
  unsigned c = code;
  if (c == capture::kCellBlank) return {"  ", GlyphKind::kBlank};
  // Character view: 00..4F, 50..7F and A1..BF, C0..DF; the data-input and
  // transmit lists also use 80..A0 at 89B0 and E0..FF at 8AA0.
  if (c >= 0x88A0 && c <= 0x88EF) return ByteGlyph(c - 0x88A0);
  if (c >= 0x8980 && c <= 0x89EF) return ByteGlyph(c - 0x8930);
  if (c >= 0x8A80 && c <= 0x8ABF) return ByteGlyph(c - 0x89C0);
  // Hexadecimal view (the character view's 80..A0 and E0..FF share these).
  if (c >= 0x8B80 && c <= 0x8BEF) return {Hex(c - 0x8B80), GlyphKind::kHex};
  if (c >= 0x8C40 && c <= 0x8C6F) return {Hex(c - 0x8BD0), GlyphKind::kHex};
  if (c >= 0x8C80 && c <= 0x8CDF) return {Hex(c - 0x8BE0), GlyphKind::kHex};
  // Digits with a point or separator: value b at 8D80 + b (b < 70), 8E40 + b - 70.
  if (c >= 0x8D80 && c <= 0x8DEF) return DigitGlyph(c - 0x8D80);
  if (c >= 0x8E40 && c <= 0x8E9F) return DigitGlyph(c - 0x8E40 + 0x70);
  if (c >= 0x8EA0 && c <= 0x8EBF) return MarkGlyph(c - 0x8EA0);
  if (c >= 0x8EC0 && c <= 0x8EFF) return PatternGlyph(c - 0x8EC0);
  // Two-digit numbers 0..99 at 8F80; larger values do not fit a cell.
  if (c >= 0x8F80 && c <= 0x8FE3) {
    unsigned n = c - 0x8F80;
    return {{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)}, GlyphKind::kNumber};
  }
  if (c >= 0x8F00 && c <= 0x8FFF) return {"##", GlyphKind::kNumber};
  unsigned b = 0;
  if (CheckByte(c, 0xE180, b)) return CheckGlyph(b, false);
  if (CheckByte(c, 0xE380, b)) return CheckGlyph(b, true);
  return {"??", GlyphKind::kUnknown};
}

}  // namespace lmr::view
