// The geometry of one output surface of the data view (screen or a printed
// page): where the row headers, labels, idle and stamp columns and data cells
// lie, how many cells a row holds and how many rows fit.
#pragma once

#include <cstdint>

namespace lmr::view {

// Display modes of the data view (`displayMode` of the settings).
inline constexpr int kContinuousMode = 0;
inline constexpr int kFrameMode = 1;

struct ViewLayout {
  int yDirection = 1;  // 1 on screen, -1 in print
  int cellFontHeight = 20;
  int surfaceWidth = 0;
  int surfaceHeight = 0;
  int rowNumberX = 96;
  int topMargin = 0;
  int rowHeight = 43;
  int cellWidth = 23;
  int secondLineOffset = 20;
  int labelX = 56;
  int dataX = 96;  // x of the first data cell
  int stampX = 96;
  int idleX = 96;
  int cellsPerRow = 0;
  int rowsPerScreen = 0;
  int cellsFirstPage = 0;   // printing: cells on page 1
  int cellsLaterPages = 0;  // printing: cells on every later page
  int chartRowHeight = 12;
  int visibleCells = 0;  // rowsPerScreen * cellsPerRow
};

struct LayoutParams {
  int displayMode = kContinuousMode;
  bool forPrinter = false;
  // The control-line display is on (only ever on for captures with
  // control-line monitoring); `shownLineCount` is then the number of chart rows.
  bool lineDisplay = false;
  int shownLineCount = 0;
  int protocol = 0;
  // The capture's idle and stamp display settings (frame-mode columns).
  int idleDisplay = 0;
  int timeStampDisplay = 0;
  // Client area on screen, page rectangle (logical units) in print.
  int width = 0;
  int height = 0;
  int page = 1;  // printing only: page 1 has the larger header
};

// A cell of the screen's rows.
struct CellPos {
  int column = 0;
  int row = 0;
  bool operator==(const CellPos&) const = default;
};

// The cell after `pos`, wrapping to the next row and from the last row to the first.
inline CellPos NextCell(const ViewLayout& l, CellPos pos) {
  if (++pos.column >= l.cellsPerRow) {
    pos.column = 0;
    if (++pos.row >= l.rowsPerScreen) pos.row = 0;
  }
  return pos;
}

// The first cell of the row after `pos`'s, from the last row to the first.
inline CellPos NextRow(const ViewLayout& l, CellPos pos) {
  return {0, pos.row + 1 >= l.rowsPerScreen ? 0 : pos.row + 1};
}

// Fills a layout for the screen or for a printed page. Counts never go below
// zero: a surface narrower than the row header holds no cells.
ViewLayout ComputeLayout(const LayoutParams& params);

// Cells of the stamp column in frame mode for stamp format 1..5 (0 otherwise).
int StampColumnCells(int timeStampDisplay);

}  // namespace lmr::view
