// Cell codes of transmit, trigger, frame-code and search cells.
#include "search/CellText.h"

#include <algorithm>

#include "capture/ByteTables.h"

namespace lmr::search {

std::optional<uint16_t> CellGlyphCode(const settings::DataCell& cell, bool hexView) {
  const unsigned b = cell.operand;
  switch (cell.code) {
    case 1:
      // The character view keeps bytes 80..A0 and E0..FF in the character
      // ranges too (the lists have no other glyph for them).
      if (hexView) return capture::CellCode(capture::kCellHex, cell.operand);
      if (b < 0x50) return static_cast<uint16_t>(0x88A0 + b);
      if (b < 0xC0) return static_cast<uint16_t>(0x8930 + b);
      return static_cast<uint16_t>(0x89C0 + b);
    case 5:
      return uint16_t{0x8EA0};  // the "PE" mark
    case 6:
      return uint16_t{0x8EA1};  // the "FE" mark
    case 8:
      return uint16_t{0x8EA3};  // the "BR" mark
    case 10:
    case 12: {
      const unsigned base = hexView ? 0xE380 : 0xE180;
      if (b < 0x70) return static_cast<uint16_t>(base + b);
      if (b < 0xA0) return static_cast<uint16_t>(base + 0x50 + b);
      return static_cast<uint16_t>(base + 0x60 + b);
    }
    case 50:
    case 51:
    case 60:
    case 61: {
      // Any byte 8EC0, error marks 8EA0 + code, masks 8EC4 + n, ranges 8EC8 + n.
      const unsigned base = cell.code == 50 ? 0x40 : cell.code == 51 ? 0x60
                            : cell.code == 60 ? 0x3C
                                              : 0x38;
      const unsigned lead = b >= base ? 0x8F : 0x8E;
      return static_cast<uint16_t>(lead << 8 | ((b - base) & 0xFF));
    }
    default:
      return std::nullopt;
  }
}

std::vector<uint16_t> CellText(std::span<const settings::DataCell> cells, int n, bool hexView) {
  std::vector<uint16_t> codes;
  const size_t count = std::min(cells.size(), static_cast<size_t>(std::max(n, 0)));
  for (size_t i = 0; i < count; ++i) {
    const std::optional<uint16_t> code = CellGlyphCode(cells[i], hexView);
    if (!code) break;
    codes.push_back(*code);
  }
  return codes;
}

std::vector<uint16_t> EntryText(const settings::MeasurementSettings& settings, int index,
                                bool hexView) {
  const std::span<const settings::DataCell> cells = settings::TxEntryCells(settings, index);
  return CellText(cells, static_cast<int>(cells.size()), hexView);
}

uint16_t EntryNumberGlyph(int number) {
  return capture::CellCode(capture::kCellNumber, static_cast<uint8_t>(number));
}

}  // namespace lmr::search
