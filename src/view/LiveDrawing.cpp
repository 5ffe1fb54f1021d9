// Live drawing while a measurement runs: the repaint of the screen around the
// live position and the provisional idle item after the last record.
#include "capture/ByteTables.h"
#include "settings/MeasurementSettings.h"
#include "view/RenderCells.h"
#include "view/Renderer.h"

namespace lmr::view {

using namespace capture;

// Repaints the live screen and returns whatever DrawRows returns; with no visible cells it returns
// livePos unchanged.
CellPos Renderer::RepaintLive(ViewState& state, Surface& surface, int32_t firstNotDrawn,
                              CellPos livePos) {
  const ViewLayout& l = state.layout;
  const CaptureInfo& info = *state.info;
  DrawRowsArgs args;
  if (FrameMode(state)) {
    // A negative topIndex means no scrolled top is set, so frame mode draws from the capture's
    // first record and blanks the rest of the screen.
    args.start = state.topIndex < 0 ? info.first : state.topIndex;
    args.maxCount = l.visibleCells;
    args.blankRest = true;
    return DrawRows(state, surface, args);
  }
  if (l.visibleCells <= 0) return livePos;
  // p is the live cell's linear place on the screen: with 16 cells a row and 64 visible, row 1
  // column 5 gives p = 21.
  const int p = (livePos.row * l.cellsPerRow + livePos.column) % l.visibleCells;
  args.live = true;
  // Before the ring has wrapped, and while there are fewer records than a screen holds, the
  // records from index 0 up to firstNotDrawn fill the screen from its start.
  if (!info.wrapped && firstNotDrawn < l.visibleCells) {
    args.start = 0;
    args.maxCount = firstNotDrawn;
    return DrawRows(state, surface, args);
  }
  // Steps n records back from firstNotDrawn, adding the ring capacity until the index is not
  // negative.
  auto back = [&](int64_t n) {
    int64_t i = firstNotDrawn - n;
    while (i < 0) i += kCaptureCapacity;
    return static_cast<int32_t>(i);
  };
  // n counts the cells up to the end of the live row: p = 21 gives n = 32.
  const int n = (p / l.cellsPerRow + 1) * l.cellsPerRow;
  // When the live row is the last visible row (p = 52 gives n = 64), only the p records before the
  // live position are drawn, from the screen's start.
  if (n >= l.visibleCells) {
    args.start = back(p);
    args.maxCount = p;
  } else {
    // The oldest visible records follow the current row, so that the
    // drawing ends just before the live position.
    args.start = back(p + l.visibleCells - n);
    args.maxCount = p + l.visibleCells - n;
    // With p = 21 and n = 32, the 53 records start on row 2, fill rows 2 and 3 and go on from row
    // 0; the live row's cells after p are left untouched.
    args.startPos = {0, n / l.cellsPerRow};
  }
  return DrawRows(state, surface, args);
}

// Draws the idle time after the last record as a provisional three-cell item, with a label on the
// first line and a digit on the second line of each cell, then blanks the rest of the row where
// the item ends.
void Renderer::DrawLiveIdle(ViewState& state, Surface& surface, int32_t firstNotDrawn,
                            uint32_t idle) {
  const ViewLayout& l = state.layout;
  const CaptureInfo& info = *state.info;
  const auto& s = info.settings;
  if (FrameMode(state) || s.idleDisplay == 0 || s.protocol == settings::kSync ||
      l.visibleCells <= 0)
    return;
  const auto shown = DigitsOfIdle(LiveIdleValue(static_cast<uint32_t>(s.idleDisplay), idle));
  // Without digits for the idle value nothing is drawn.
  if (!shown) return;
  const uint16_t digits[3] = {IdleCell(*shown, 0), IdleCell(*shown, 1), IdleCell(*shown, 2)};
  static constexpr uint8_t kLabels[2][3] = {{16, 17, 31}, {18, 17, 17}};
  // idleDisplayKind 1 picks the second label set; any other value picks the first.
  const int kind = s.idleDisplayKind == 1 ? 1 : 0;
  const int32_t top = state.topIndex < 0 ? info.first : state.topIndex;
  // The item's cell is firstNotDrawn's distance from the screen's top record in ring order; a
  // distance past the visible cells puts the item at cell 0.
  int64_t cell = static_cast<int64_t>(firstNotDrawn) - top;
  if (cell < 0) cell += kCaptureCapacity;
  if (cell >= l.visibleCells) cell = 0;
  CellPos pos{static_cast<int>(cell % l.cellsPerRow), static_cast<int>(cell / l.cellsPerRow)};
  // With no last record the row header counts from offset 0.
  const int64_t offset = info.last < 0 ? 0 : OffsetOf(info, firstNotDrawn);
  for (int t = 0; t < 3; ++t) {
    const int rowY = RowY(state, pos.row);
    const int x = CellX(state, pos.column);
    // A row header is drawn whenever the item starts at column 0 or carries on there.
    if (pos.column == 0)
      RowHeader(state, surface, rowY, offset / l.cellsPerRow + 1, offset + 1, false, "%07d");
    DataCell(state, surface, x, rowY, static_cast<uint16_t>(kCellErrorMark + kLabels[kind][t]),
             kIdleColors.text, kIdleColors.back, false);
    DataCell(state, surface, x, rowY + l.secondLineOffset, digits[t], kIdleColors.text,
             kIdleColors.back, false);
    if (++pos.column >= l.cellsPerRow) {
      // The item goes on at the start of the next row.
      BlankCells(state, surface, CellX(state, pos.column), rowY, 0, true, rowY, false);
      BlankCells(state, surface, CellX(state, pos.column), rowY + l.secondLineOffset, 0, false,
                 rowY, false);
      pos = NextRow(l, pos);
    }
  }
  const int rowY = RowY(state, pos.row);
  // n counts the cells from the end of the item to the end of the row, blanked on both lines.
  const int n = l.cellsPerRow - pos.column;
  BlankCells(state, surface, CellX(state, pos.column), rowY, n, true, rowY, false);
  BlankCells(state, surface, CellX(state, pos.column), rowY + l.secondLineOffset, n, false, rowY,
             false);
}

}  // namespace lmr::view
