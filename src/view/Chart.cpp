// Control-line chart cells.
#include "view/Chart.h"

#include "settings/MeasurementSettings.h"

namespace lmr::view {

using namespace settings;

// The model is tested before the interface, so a QM-10A always gets its six RS..CI candidates. A
// combination not listed gives no candidates and so no chart rows. The filter keeps the
// candidates' order.
std::vector<int> DrawnChartSlots(int32_t model, int32_t lineInterface, int32_t protocol,
                                 uint32_t displayLines) {
  std::vector<int> candidates;
  if (model == kModel10A) {
    candidates = {kSlotRs, kSlotEr, kSlotCs, kSlotDr, kSlotCd, kSlotCi};
  } else if (lineInterface == kRs232c) {
    for (int s = kSlotRs; s <= kSlotEx4; ++s) candidates.push_back(s);
  } else if (lineInterface == kRs422) {
    candidates = {kSlotEx1, kSlotEx2, kSlotEx3, kSlotEx4};
  } else if (lineInterface == kTtl && (protocol == kAsync || protocol == kModbus)) {
    candidates = {kSlotRs, kSlotCs, kSlotEx1, kSlotEx2, kSlotEx3, kSlotEx4};
  } else if (lineInterface == kTtl && (protocol == kSpi || protocol == kI2c)) {
    candidates = {kSlotEx1, kSlotEx2, kSlotEx3, kSlotEx4};
  }
  std::vector<int> slots;
  for (int s : candidates) {
    if (SlotCode(displayLines, s) == 1) slots.push_back(s);
  }
  return slots;
}

// QM-10A words start at kSlotRs, two bits per slot: slot kSlotRs + 2 reads bits 4-5. Codes 0 and 3
// read as unknown. For other models the slot number itself is the bit index, with no offset.
LineLevel LevelOf(uint32_t states, int slot, bool model10A) {
  if (model10A) {
    if (slot < kSlotRs || slot > kSlotCi) return LineLevel::kUnknown;
    uint32_t code = (states >> (2 * (slot - kSlotRs))) & 3u;
    if (code == 1) return LineLevel::kOn;
    if (code == 2) return LineLevel::kOff;
    return LineLevel::kUnknown;
  }
  return (states >> slot) & 1u ? LineLevel::kOn : LineLevel::kOff;
}

namespace {

Rgb ColorOf(LineLevel level) {
  switch (level) {
    case LineLevel::kOn:
      return colors::kChartOn;
    case LineLevel::kOff:
      return colors::kChartOff;
    default:
      return colors::kChartUnknown;
  }
}

// In print every vertical value is negative, so rows, boxes and the low trace go up the page.
struct Geometry {
  int half;       // width of a half box
  int boxHeight;  // height of a box (sign: the direction rows go)
  int amplitude;  // trace offset of the low level
  int step;       // from one chart row to the next
  int top;        // y of the first chart row
};

// With chartRowHeight 12, a screen cell at y = 100 puts its first row at 102 and the next at 114,
// each box 9 high. In print at y = -100 the first row is at -104, the next at -116, and boxes span
// 10 units upward.
Geometry GeometryOf(const ChartCellArgs& a) {
  if (a.printing) return {22, -10, -10, -a.chartRowHeight, a.y - 4};
  return {12, 9, 8, a.chartRowHeight, a.y + 2};
}

// Style 1 colours each half box by its level. Any other style whitens both halves and draws a
// trace: at the row top for on and `amplitude` below it otherwise (unknown draws like off). A
// vertical edge joins the halves only where the levels differ.
void DrawLevels(Surface& s, const ChartCellArgs& a, const Geometry& g, int row, LineLevel first,
                LineLevel second) {
  const int y = g.top + row * g.step;
  const int x = a.x;
  if (a.lineDrawStyle == 1) {
    s.FillRect(x, y, x + g.half, y + g.boxHeight, ColorOf(first));
    s.FillRect(x + g.half, y, x + 2 * g.half, y + g.boxHeight, ColorOf(second));
    return;
  }
  s.FillRect(x, y, x + g.half, y + g.boxHeight, colors::kWhite);
  s.FillRect(x + g.half, y, x + 2 * g.half, y + g.boxHeight, colors::kWhite);
  const int l1 = first == LineLevel::kOn ? y : y + g.amplitude;
  const int l2 = second == LineLevel::kOn ? y : y + g.amplitude;
  s.Line(x, l1, x + g.half, l1, colors::kBlack);
  if (l1 != l2) s.Line(x + g.half, l1, x + g.half, l2, colors::kBlack);
  s.Line(x + g.half, l2, x + 2 * g.half, l2, colors::kBlack);
}

}  // namespace

void DrawChartCell(Surface& surface, const ChartCellArgs& args, const std::vector<int>& slots) {
  const Geometry g = GeometryOf(args);
  for (size_t k = 0; k < slots.size(); ++k) {
    DrawLevels(surface, args, g, static_cast<int>(k),
               LevelOf(args.firstHalf, slots[k], args.model10A),
               LevelOf(args.secondHalf, slots[k], args.model10A));
  }
}

// Only `firstHalf` is read, and each level fills both halves. A skipped slot below EX1 still uses
// up its row index k, so that row stays undrawn. EX3, for example, reads bit 6.
void DrawChartCell4(Surface& surface, const ChartCellArgs& args, const std::vector<int>& slots) {
  const Geometry g = GeometryOf(args);
  for (size_t k = 0; k < slots.size(); ++k) {
    if (slots[k] < kSlotEx1) continue;
    // SPI and I2C data carry EX1..EX4 in bits 4-7.
    const int bit = 4 + slots[k] - kSlotEx1;
    const LineLevel level = (args.firstHalf >> bit) & 1u ? LineLevel::kOn : LineLevel::kOff;
    DrawLevels(surface, args, g, static_cast<int>(k), level, level);
  }
}

// The boxes are whitened whatever `lineDrawStyle` says, and only as many rows as `rowCount` gives.
void BlankChartCell(Surface& surface, const ChartCellArgs& args, int rowCount) {
  const Geometry g = GeometryOf(args);
  for (int k = 0; k < rowCount; ++k) {
    const int y = g.top + k * g.step;
    surface.FillRect(args.x, y, args.x + g.half, y + g.boxHeight, colors::kWhite);
    surface.FillRect(args.x + g.half, y, args.x + 2 * g.half, y + g.boxHeight, colors::kWhite);
  }
}

}  // namespace lmr::view
