// The control-line chart under each data row: which lines are drawn for a
// capture and how one chart cell shows a line's state in the two halves of a
// record's time slot, as a trace or as coloured boxes.
#pragma once

#include <cstdint>
#include <vector>

#include "view/Surface.h"

namespace lmr::view {

// Chart rows drawn, top to bottom, as settings slots (RS = 2 ... EX4 = 11)
// whose `displayLines` code is 1, for the model, interface and protocol.
std::vector<int> DrawnChartSlots(int32_t model, int32_t lineInterface, int32_t protocol,
                                 uint32_t displayLines);

// State of one line in one half of a chart cell.
enum class LineLevel { kOn, kOff, kUnknown };
// The level of settings slot `slot` in a state word: QM-10A words hold six
// 2-bit codes for RS..CI (1 on, 2 off, else no reading); other models one bit
// per slot (set = on).
LineLevel LevelOf(uint32_t states, int slot, bool model10A);

struct ChartCellArgs {
  int x = 0;
  int y = 0;  // the top of the first chart row (already negated in print)
  int chartRowHeight = 12;
  uint32_t firstHalf = 0;
  uint32_t secondHalf = 0;
  int lineDrawStyle = 0;  // 0 trace, 1 filled boxes
  bool printing = false;
  bool model10A = false;
};

// Draws the chart rows of one cell for `slots`: on screen from y + 2 going
// down by chartRowHeight; in print from y - 4 going up in printer units
// (the caller's y is already negative), with 22 x 10 half boxes.
void DrawChartCell(Surface& surface, const ChartCellArgs& args, const std::vector<int>& slots);
// The four-line variant of SPI and I2C data, error and condition cells: EX1
// to EX4 from bits 4-7 of one state word, both halves equal. Only the slots
// EX1..EX4 of `slots` are drawn, each in its own chart row.
void DrawChartCell4(Surface& surface, const ChartCellArgs& args, const std::vector<int>& slots);
// The blank chart cell: both half boxes in white for every chart row.
void BlankChartCell(Surface& surface, const ChartCellArgs& args, int rowCount);

}  // namespace lmr::view
