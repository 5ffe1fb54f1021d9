// Screen and printer layouts of the data view.
#include "view/ViewLayout.h"

#include <algorithm>

#include "capture/TimeFields.h"
#include "settings/MeasurementSettings.h"

namespace lmr::view {

// An unknown stamp format yields no StampLines, so there is no stamp column.
int StampColumnCells(int timeStampDisplay) {
  const capture::StampLines* lines = capture::StampLinesOf(static_cast<uint32_t>(timeStampDisplay));
  if (!lines) return 0;
  // The date line and the time line side by side; one line alone takes four
  // cells, six with its hundredths.
  if (lines->date && lines->time) return 9;
  return lines->hundredths ? 6 : 4;
}

namespace {

bool TwoLineFrameRows(int protocol) {
  return protocol == settings::kSpi || protocol == settings::kI2c;
}

}  // namespace

ViewLayout ComputeLayout(const LayoutParams& p) {
  ViewLayout l;
  const bool frame = p.displayMode == kFrameMode;
  const int c = p.lineDisplay ? p.shownLineCount : 0;
  l.surfaceWidth = p.width;
  l.surfaceHeight = p.height;
  int firstPageRows = 0;
  int laterPageRows = 0;
  if (!p.forPrinter) {
    l.yDirection = 1;
    l.cellFontHeight = 20;
    l.rowNumberX = 96;
    l.topMargin = 0;
    l.labelX = 56;
    l.cellWidth = 23;
    l.secondLineOffset = 20;
    l.chartRowHeight = 12;
    if (!frame) {
      // With the line display on and c = 3 chart rows, a continuous screen row is 44 + 12 × 3 = 80
      // high.
      l.rowHeight = p.lineDisplay ? 44 + 12 * c : 43;
    } else {
      l.rowHeight = TwoLineFrameRows(p.protocol) ? 43 : 22;
      if (p.lineDisplay) l.rowHeight += 12 * c + 1;
    }
    l.dataX = l.stampX = l.idleX = 96;
    // An 800 × 600 screen holds (800 − 96) / 23 = 30 cells per row and 600 / 43 = 13 continuous
    // rows.
    l.cellsPerRow = (p.width - 96) / 23;
    l.rowsPerScreen = p.height / l.rowHeight;
  } else {
    l.yDirection = -1;
    l.cellFontHeight = 38;
    l.cellWidth = 44;
    l.secondLineOffset = 44;
    l.chartRowHeight = 20;
    l.topMargin = p.page <= 1 ? 300 : 200;
    l.rowNumberX = 310;
    l.labelX = 230;
    l.dataX = l.stampX = l.idleX = 311;
    l.cellsPerRow = (p.width - 460) / 44;
    if (!frame) {
      l.rowHeight = p.lineDisplay ? 110 + 20 * c : 100;
    } else {
      l.rowHeight = TwoLineFrameRows(p.protocol) ? 100 : 50;
      if (p.lineDisplay) l.rowHeight += 20 * c + 1;
    }
    // Each page keeps its top margin plus 200 units below. Page 1's rows use height − 500 (margin
    // 300 + 200), and later pages use height − 400 (margin 200 + 200).
    l.rowsPerScreen = (p.height - l.topMargin - 200) / l.rowHeight;
    firstPageRows = std::max(0, (p.height - 500) / l.rowHeight);
    laterPageRows = std::max(0, (p.height - 400) / l.rowHeight);
  }
  if (frame) {
    // Frame rows keep the idle time and the date/time in columns of their own
    // in front of the data cells.
    const int idleCells = 3;
    const int idleWidth = p.forPrinter ? 132 : 69;
    // The idle column stays at the row start. Stamp and data move right by its width, which is
    // exactly three cells (3 × 23 = 69, 3 × 44 = 132).
    if (p.idleDisplay != 0) {
      l.stampX = l.dataX = l.dataX + idleWidth;
      l.cellsPerRow -= idleCells;
    }
    int stampCells = StampColumnCells(p.timeStampDisplay);
    // The stamp column pushes only the data right. An 800-wide screen with idle and a nine-cell
    // stamp leaves 30 − 3 − 9 = 18 cells, with data at 96 + 69 + 207 = 372.
    if (stampCells > 0) {
      l.dataX += stampCells * l.cellWidth;
      l.cellsPerRow -= stampCells;
    }
  }
  // The subtractions above can go negative, and the page and screen cell totals are taken from the
  // clamped counts.
  l.cellsPerRow = std::max(0, l.cellsPerRow);
  l.rowsPerScreen = std::max(0, l.rowsPerScreen);
  l.cellsFirstPage = l.cellsPerRow * firstPageRows;
  l.cellsLaterPages = l.cellsPerRow * laterPageRows;
  l.visibleCells = l.rowsPerScreen * l.cellsPerRow;
  return l;
}

}  // namespace lmr::view
