// Cell codes and texts of transmit messages, trigger patterns and frame codes.
#include "view/CellText.h"

#include "capture/ByteTables.h"
#include "view/CellGlyph.h"

namespace lmr::view {

namespace {
// Picks one of three bases by where `b` falls, so each base covers its own byte range: with the
// character-view bases, 0x41 gives 0x88E1 (CellGlyph decodes byte 0x41), 0x90 gives 0x89C0 and
// 0xC5 gives 0x8A85, both of which CellGlyph maps back to the same byte.
uint16_t ByRange(uint8_t b, uint16_t low, uint16_t middle, uint16_t high, uint8_t first,
                 uint8_t second) {
  if (b < first) return static_cast<uint16_t>(low + b);
  if (b < second) return static_cast<uint16_t>(middle + b);
  return static_cast<uint16_t>(high + b);
}

// The uint8_t subtraction wraps below `base`: with base 0x40, byte 0x04 gives 0xC4 and code
// 0x8EC4, which CellGlyph shows as "M1". Bytes from `base` up land in 0x8F00.. and show as numbers
// or "##".
uint16_t PatternCode(uint8_t b, uint8_t base) {
  uint16_t lead = b >= base ? 0x8F : 0x8E;
  return static_cast<uint16_t>((lead << 8) | static_cast<uint8_t>(b - base));
}
}  // namespace

uint16_t DataCellCode(settings::DataCell cell, bool hexView) {
  uint8_t b = cell.operand;
  // Codes 5, 6 and 8 give the fixed marks that CellGlyph shows as "PE", "FE" and "BR".
  switch (cell.code) {
    case 1:
      return hexView ? capture::CellCode(2, b) : ByRange(b, 0x88A0, 0x8930, 0x89C0, 0x50, 0xC0);
    case 5:
      return 0x8EA0;
    case 6:
      return 0x8EA1;
    case 8:
      return 0x8EA3;
    case 10:
    case 12:
      // Check bytes use the ranges CellGlyph's CheckByte reverses: in the hexadecimal view 0x80
      // gives 0xE450, which decodes back to byte 0x80.
      return hexView ? ByRange(b, 0xE380, 0xE3D0, 0xE3E0, 0x70, 0xA0)
                     : ByRange(b, 0xE180, 0xE1D0, 0xE1E0, 0x70, 0xA0);
    case 50:
      return PatternCode(b, 0x40);
    case 51:
      return PatternCode(b, 0x60);
    case 60:
      return PatternCode(b, 0x3C);
    case 61:
      return PatternCode(b, 0x38);
    default:
      return 0;
  }
}

std::vector<uint16_t> CellCodes(std::span<const settings::DataCell> cells, bool hexView) {
  std::vector<uint16_t> out;
  for (const auto& c : cells) {
    uint16_t code = DataCellCode(c, hexView);
    // A code of 0 ends the run; cells after it are not shown even if their codes are known.
    if (code == 0) break;
    out.push_back(code);
  }
  return out;
}

std::string CellText(std::span<const settings::DataCell> cells, bool hexView) {
  std::string out;
  for (uint16_t code : CellCodes(cells, hexView)) out += CellGlyph(code).text;
  return out;
}

std::string EntryNumberText(int n) {
  return CellGlyph(capture::CellCode(5, static_cast<uint8_t>(n))).text;
}

}  // namespace lmr::view
