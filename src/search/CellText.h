// How cells of transmit messages, trigger patterns, frame codes and search
// patterns are shown in lists, labels and the cell edit: each cell is one
// double-byte cell code whose glyph the view's glyph cache draws.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "settings/MeasurementSettings.h"

namespace lmr::search {

// The cell code of one cell, or nothing for a code no list shows (every code
// other than 1, 5, 6, 8, 10, 12, 50, 51, 60 and 61). Character cells and
// check bytes follow the hexadecimal display flag `hexView`.
std::optional<uint16_t> CellGlyphCode(const settings::DataCell& cell, bool hexView);

// The cell codes of the first `n` cells, up to the first cell no list shows.
std::vector<uint16_t> CellText(std::span<const settings::DataCell> cells, int n, bool hexView);

// CellText of transmit entry `index` (0..49); empty for another index.
std::vector<uint16_t> EntryText(const settings::MeasurementSettings& settings, int index,
                                bool hexView);

// The cell code of the number of transmit entry `number` (1..50).
uint16_t EntryNumberGlyph(int number);

// The cell code of a pending first hexadecimal digit `v` (0..15) in the cell edit.
inline constexpr uint16_t HalfDigitGlyph(unsigned v) { return static_cast<uint16_t>(0x8DE0 + v); }

}  // namespace lmr::search
