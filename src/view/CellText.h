// How a run of DataCells (a transmit message, a trigger pattern, a frame code)
// shows in lists and labels: one cell code per cell, chosen by the cell's
// code and the hexadecimal display flag, and the text of those glyphs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "settings/MeasurementSettings.h"

namespace lmr::view {

// The cell code of one cell, or 0 for a code that lists do not show.
uint16_t DataCellCode(settings::DataCell cell, bool hexView);
// The codes of the cells up to the first one that lists do not show.
std::vector<uint16_t> CellCodes(std::span<const settings::DataCell> cells, bool hexView);
// The glyph texts of those codes, joined.
std::string CellText(std::span<const settings::DataCell> cells, bool hexView);
// The single glyph that numbers transmit entry `n` (1..50).
std::string EntryNumberText(int n);

}  // namespace lmr::view
