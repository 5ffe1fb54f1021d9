// How a captured byte is shown: the three byte-to-text tables used by exports
// (cp932 bytes) and the double-byte cell codes that identify each screen and
// paper cell.
#pragma once

#include <cstdint>
#include <string>

namespace lmr::capture {

enum class ByteTable {
  // Every entry two single-byte characters wide: " A", "  ", "NU", "80".
  Padded,
  // As Padded, but printable characters stand alone: "A", " ", "ｱ".
  Single,
  // As Padded, but printable characters are one full-width character: "Ａ", "ア".
  Full,
};

// The entry for byte `b` in cp932, the bytes exports write. The tables are
// built once on first use (thread-safe) and never change.
const std::string& ByteText(ByteTable table, uint8_t b);
inline const std::string& ByteTextPadded(uint8_t b) { return ByteText(ByteTable::Padded, b); }
inline const std::string& ByteTextSingle(uint8_t b) { return ByteText(ByteTable::Single, b); }
inline const std::string& ByteTextFull(uint8_t b) { return ByteText(ByteTable::Full, b); }

// The same entry as UTF-8, for drawing a cell's glyph text on screen.
const std::string& ByteTextUtf8(ByteTable table, uint8_t b);

// Cell styles.
enum CellStyle : int {
  kCellChar = 0,        // data byte, character view
  kCellHex = 2,         // data byte, hexadecimal view
  kCellIdleDigits = 3,  // a digit with a mark beside it (see DigitMark)
  kCellMark = 4,        // marks (same range as the error marks)
  kCellNumber = 5,      // two-digit numbers of idle and stamp items
};

// The 16-bit cell code (lead byte high, trail byte low) of byte `b` in `style`;
// 0 for a style that has no codes (1 and anything outside 0..5).
uint16_t CellCode(int style, uint8_t b);

// Fixed cell codes drawn by the renderer.
inline constexpr uint16_t kCellErrorMark = 0x8EA0;  // + error code 0..4: PE FE PF BR OE
inline constexpr uint16_t kCellIdleLabel0 = 0x8EB0;
inline constexpr uint16_t kCellIdleLabel1 = 0x8EB1;
inline constexpr uint16_t kCellIdleLabel2 = 0x8EB2;
inline constexpr uint16_t kCellIdleLabelF = 0x8EBF;
inline constexpr uint16_t kCellI2cStart = 0x898B;    // condition code 1, drawn as "["
inline constexpr uint16_t kCellI2cOther = 0x898D;    // any other condition, drawn as "]"
inline constexpr uint16_t kCellOrphanIdle = 0x88C0;  // idle continuation without its head
inline constexpr uint16_t kCellBlank = 0x90FC;       // drawn white on white

}  // namespace lmr::capture
