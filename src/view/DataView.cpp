// The data view's logic: layout of a capture, scrolling, selection, copy and
// the view side of searching.
#include "view/DataView.h"

#include <algorithm>

#include "view/Chart.h"

namespace lmr::view {

using namespace capture;

// `shown` is counted even when line display is off; `slots` is then left empty, so the layout
// still gets a line count.
ChartRows ChartRowsFor(const CaptureInfo& info, const ViewOptions& options) {
  const auto& s = info.settings;
  ChartRows rows;
  rows.shown =
      settings::ShownLineCount(s.protocol, s.lineInterface, options.displayLines, s.lineAvailability);
  if (options.lineDisplay)
    rows.slots = DrawnChartSlots(s.model, s.lineInterface, s.protocol, options.displayLines);
  // The rows are laid out for the counted lines; a chart never draws more
  // rows than the layout left room for.
  if (rows.slots.size() > static_cast<size_t>(rows.shown))
    rows.slots.resize(static_cast<size_t>(rows.shown));
  return rows;
}

// `state_` points at this object's own capture, rows and cell map, so the renderer reads them
// through it.
DataView::DataView(CaptureInfo& info, LineState* lineState)
    : info_(info), cellMap_(std::make_unique<CellMap>()) {
  state_.info = &info_;
  state_.rows = &rows_;
  state_.cellMap = cellMap_.get();
  state_.lineState = lineState;
}

// The chart slots and layout are computed first, because the rows are reset with the new
// `cellsPerRow`. Raising `generation_` makes AdoptRowCount refuse any job taken before this
// relayout.
void DataView::Relayout(int width, int height, bool mayDefer) {
  width_ = width;
  height_ = height;
  const auto& s = info_.settings;
  ChartRows chart = ChartRowsFor(info_, state_.options);
  state_.chartSlots = std::move(chart.slots);
  LayoutParams p;
  p.displayMode = state_.options.displayMode;
  p.lineDisplay = state_.options.lineDisplay;
  p.shownLineCount = chart.shown;
  p.protocol = s.protocol;
  p.idleDisplay = s.idleDisplay;
  p.timeStampDisplay = s.timeStampDisplay;
  p.width = width;
  p.height = height;
  state_.layout = ComputeLayout(p);
  rows_.Reset(state_.options.displayMode, RuleForCapture(info_), FrameCodesOf(info_),
              state_.layout.cellsPerRow);
  ++generation_;
  // Only a frame-mode walk costs time; a screen that starts at the first
  // record needs no row index to be drawn.
  rowCountPending_ = mayDefer && deferRowCount_ && !state_.measuring &&
                     state_.options.displayMode == kFrameMode && !info_.Empty() &&
                     (state_.topIndex < 0 || state_.topIndex == info_.first);
  if (!rowCountPending_) rows_.CountRows(info_);
}

// The job carries a copy of the reset, uncounted rows, plus the capture and the generation. It is
// null when the rows were already counted here.
std::unique_ptr<RowCountJob> DataView::TakeRowCountJob() const {
  if (!rowCountPending_) return nullptr;
  auto job = std::make_unique<RowCountJob>();
  job->rows = rows_;
  job->info = &info_;
  job->generation = generation_;
  return job;
}

// A job is refused if a relayout has happened since it was taken, if it belongs to another
// capture, or if its rows are not complete. An accepted one ends the pending state and recomputes
// the scroll bar.
bool DataView::AdoptRowCount(RowCountJob&& job) {
  if (!rowCountPending_ || job.generation != generation_ || job.info != &info_ ||
      !job.rows.complete())
    return false;
  rows_ = std::move(job.rows);
  rowCountPending_ = false;
  UpdateScrollBar();
  return true;
}

// A capture without line correlation never shows lines, whatever the caller asked for. Top,
// selection, hit and search start are reset before the relayout, which may then defer the
// frame-mode row count.
void DataView::LayoutForCapture(const ViewOptions& options, int width, int height) {
  state_.options = options;
  if (info_.settings.lineCorrelation == 0) state_.options.lineDisplay = false;
  renderer_ = Renderer::ForProtocol(info_.settings.protocol);
  state_.topIndex = 0;
  state_.lastVisibleIndex = 0;
  ClearSelection();
  hit_ = HighlightRange{};
  searchStart_ = -1;
  Relayout(width, height, true);
  UpdateScrollBar();
}

// The old top is mapped to its row in the newly counted rows, and the top moves to that row's
// first record; if no start is found, the top falls back to the first record.
void DataView::Resize(int width, int height) {
  const int32_t oldTop = state_.topIndex;
  // A top below the first row must be found again in the new rows, which
  // needs them counted now.
  Relayout(width, height, oldTop < 0 || info_.Empty() || oldTop == info_.first);
  if (!info_.Empty() && oldTop >= 0) {
    const int32_t top = rows_.RowStartIndex(info_, rows_.RowOfIndex(info_, oldTop));
    state_.topIndex = top >= 0 ? top : info_.first;
  }
}

// Row 0 stands for both an empty capture and a top not yet placed.
int64_t DataView::TopRow() const {
  if (info_.Empty() || state_.topIndex < 0) return 0;
  return rows_.RowOfIndex(info_, state_.topIndex);
}

// A capture that fits in one page has its top snapped to the first record: 5 rows on a 20-row
// screen give maximum 6 < 20. Draw and Scroll call this, so the snap also happens there.
ScrollBar DataView::UpdateScrollBar() {
  ScrollBar bar;
  bar.maximum = state_.layout.cellsPerRow > 0 ? rows_.totalRows() + 1 : 1;
  bar.page = state_.layout.rowsPerScreen;
  if (bar.maximum < bar.page) state_.topIndex = info_.first;
  bar.position = TopRow();
  return bar;
}

bool DataView::LastRecordDrawn() const {
  return info_.Empty() || state_.lastVisibleIndex == info_.last;
}

// Moving down is ignored once the last record is on screen. Page up stops at row 0, but line up
// may ask for row -1. When RowStartIndex gives a negative index the top stays where it is. Bottom
// with maximum 101 and 20 rows per screen asks for row 81. Any scroll clears the selection and
// restarts searching at the new top; the result tells whether the top moved.
bool DataView::Scroll(ScrollRequest request, int64_t thumb) {
  const int64_t current = TopRow();
  const int page = state_.layout.rowsPerScreen;
  const ScrollBar bar = UpdateScrollBar();
  int64_t row = current;
  switch (request) {
    case ScrollRequest::kLineUp:
      row = current - 1;
      break;
    case ScrollRequest::kLineDown:
      if (!LastRecordDrawn()) row = current + 1;
      break;
    case ScrollRequest::kPageUp:
      row = std::max<int64_t>(0, current - page);
      break;
    case ScrollRequest::kPageDown:
      if (!LastRecordDrawn()) row = current + page;
      break;
    case ScrollRequest::kThumb:
      row = thumb;
      break;
    case ScrollRequest::kTop:
      row = 0;
      break;
    case ScrollRequest::kBottom:
      if (!LastRecordDrawn()) row = std::max<int64_t>(0, bar.maximum - page);
      break;
  }
  const int32_t oldTop = state_.topIndex;
  const int32_t top = rows_.RowStartIndex(info_, row);
  if (top >= 0) state_.topIndex = top;
  ClearSelection();
  searchStart_ = state_.topIndex;
  return state_.topIndex != oldTop;
}

// The border pixels themselves miss. With dataX 40, cellWidth 20, rowHeight 12 and 16 cells per
// row, (85, 30) gives 45 / 20 = 2 plus 32 / 12 = 2 rows, so 2 * 16 + 2 = cell 34.
int DataView::CellAt(int x, int y) const {
  const ViewLayout& l = state_.layout;
  if (x <= l.dataX || x >= l.dataX + l.cellsPerRow * l.cellWidth) return -1;
  if (y <= 0 || y >= l.rowsPerScreen * l.rowHeight) return -1;
  const int cell = (x - l.dataX) / l.cellWidth + (y + 2) / l.rowHeight * l.cellsPerRow;
  // The rounding of the row can point one row past the screen.
  return cell < std::min(l.visibleCells, kCellMapSize) ? cell : -1;
}

namespace {

// Only the SD and RD data kinds, stored in the map times 16, are selectable; any other kind gives
// no selection.
int SelectionStateOf(uint8_t mapKind) {
  if (mapKind == kKindSdData * 16) return kSelectionSd;
  if (mapKind == kKindRdData * 16) return kSelectionRd;
  return kSelectionNone;
}

}  // namespace

// A press outside the data kinds still starts a drag, with the selection cleared. A press on data
// starts a one-cell selection. Presses during a drag are ignored.
bool DataView::MouseDown(int x, int y) {
  if (info_.Empty() || dragging_) return false;
  const int cell = CellAt(x, y);
  if (cell < 0) return false;
  const CellMapEntry& e = (*cellMap_)[static_cast<size_t>(cell)];
  const int st = SelectionStateOf(e.kind);
  if (st == kSelectionNone || e.index < 0) {
    ClearSelection();
  } else {
    selection_ = {cell, e.index, cell, e.index, st};
  }
  dragging_ = true;
  return true;
}

bool DataView::MouseMove(int x, int y) {
  if (!dragging_ || !selection_.Active()) return false;
  const int cell = CellAt(x, y);
  if (cell < 0) return false;
  const CellMapEntry& e = (*cellMap_)[static_cast<size_t>(cell)];
  if (SelectionStateOf(e.kind) != selection_.state) return false;
  // The selection only grows.
  if (cell < selection_.startCell) {
    selection_.startCell = cell;
    selection_.startIndex = e.index;
    return true;
  }
  if (cell > selection_.endCell) {
    selection_.endCell = cell;
    selection_.endIndex = e.index;
    return true;
  }
  return false;
}

// Stretches both ways over neighbouring cells of exactly the same map kind, up to the last visible
// cell, so a double click inside a run of RD data selects the whole run on screen.
bool DataView::DoubleClick(int x, int y) {
  if (info_.Empty()) return false;
  const int cell = CellAt(x, y);
  if (cell < 0) return false;
  const CellMap& map = *cellMap_;
  const uint8_t kind = map[static_cast<size_t>(cell)].kind;
  const int st = SelectionStateOf(kind);
  if (st == kSelectionNone) {
    ClearSelection();
    return true;
  }
  const int limit = std::min(state_.layout.visibleCells, kCellMapSize);
  int from = cell;
  while (from > 0 && map[static_cast<size_t>(from - 1)].kind == kind) --from;
  int to = cell;
  while (to + 1 < limit && map[static_cast<size_t>(to + 1)].kind == kind) ++to;
  selection_ = {from, map[static_cast<size_t>(from)].index, to, map[static_cast<size_t>(to)].index,
                st};
  return true;
}

// Walks record indexes from the selection's start to its end, or to the last record. Only records
// of the start record's kind are copied, each as a code-1 cell with the low byte of its value. A
// full buffer is marked truncated only when another matching record is still waiting. The
// selection is cleared either way.
CopyResult DataView::Copy(std::span<settings::DataCell, kClipboardCells> cells) {
  CopyResult result;
  if (!CanCopy()) return result;
  const uint32_t kind = Kind(info_, selection_.startIndex);
  for (int32_t i = selection_.startIndex;; i = NextIndex(i)) {
    if (Kind(info_, i) == kind) {
      if (result.count == kClipboardCells) {
        result.truncated = true;
        break;
      }
      cells[static_cast<size_t>(result.count++)] = {1, static_cast<uint8_t>(Hi(info_, i) & 0xFF)};
    }
    if (i == selection_.endIndex || i == info_.last) break;
  }
  ClearSelection();
  return result;
}

// A live selection wins over the last search hit.
HighlightRange DataView::Highlight() const {
  if (selection_.Active())
    return {selection_.startCell, selection_.startIndex, selection_.endCell, selection_.endIndex,
            selection_.state};
  return hit_;
}

// The hit is kept with cells -1, so it is placed by record index only. The view scrolls only when
// the hit is not wholly between the top and the last drawn record; a missing end counts as the
// start. In record mode the row is capped: a last offset of 1000 with 16 cells per row is row 62,
// so on a 20-row screen a hit at offset 990 (row 61) puts row 43 at the top.
void DataView::ShowHit(int32_t hitStart, int32_t hitEnd, int hitKind) {
  ClearSelection();
  hit_ = {-1, hitStart, -1, hitEnd, hitKind};
  if (info_.Empty() || hitStart < 0) return;
  const int64_t top = OffsetOf(info_, state_.topIndex < 0 ? info_.first : state_.topIndex);
  const int64_t lastDrawn =
      OffsetOf(info_, state_.lastVisibleIndex < 0 ? info_.first : state_.lastVisibleIndex);
  const int64_t start = OffsetOf(info_, hitStart);
  const int64_t end = OffsetOf(info_, hitEnd < 0 ? hitStart : hitEnd);
  const bool inside = start >= top && start <= lastDrawn && end >= top && end <= lastDrawn;
  if (!inside) {
    const ViewLayout& l = state_.layout;
    int64_t row = 0;
    if (state_.options.displayMode == kFrameMode || l.cellsPerRow <= 0) {
      row = rows_.RowOfIndex(info_, hitStart);
    } else {
      row = start / l.cellsPerRow;
      // Near the end, the screen shows the last rows instead of leaving the
      // hit below the bottom.
      const int64_t lastRow = OffsetOf(info_, info_.last) / l.cellsPerRow;
      row = std::min(row, std::max<int64_t>(0, lastRow - l.rowsPerScreen + 1));
    }
    const int32_t index = rows_.RowStartIndex(info_, row);
    if (index >= 0) state_.topIndex = index;
  }
  searchStart_ = hitStart;
  UpdateScrollBar();
}

// Nothing draws before LayoutForCapture has chosen a renderer. The scroll bar is updated first,
// since it may move the top. Drawing starts at the first record when no top is set, covers at most
// the visible cells and blanks the rest.
void DataView::Draw(Surface& surface) {
  if (!renderer_) return;
  UpdateScrollBar();
  renderer_->DrawFrame(state_, surface);
  DrawRowsArgs args;
  args.start = state_.topIndex < 0 ? info_.first : state_.topIndex;
  args.maxCount = state_.layout.visibleCells;
  args.blankRest = true;
  args.highlight = Highlight();
  renderer_->DrawRows(state_, surface, args);
}

}  // namespace lmr::view
