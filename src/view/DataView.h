// The data view without its window: lays out a capture, divides it into rows,
// scrolls, hit-tests and selects cells, copies a selection, moves to search
// hits and draws the visible rows through the protocol's renderer. The
// desktop's CLumarestView forwards its messages here and paints the Surface.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "capture/CaptureStore.h"
#include "capture/LineState.h"
#include "settings/MeasurementSettings.h"
#include "view/Renderer.h"
#include "view/Rows.h"
#include "view/ViewLayout.h"

namespace lmr::view {

// The mouse selection: data cells of one direction.
struct DataSelection {
  int startCell = -1;
  int32_t startIndex = -1;
  int endCell = -1;
  int32_t endIndex = -1;
  int state = kSelectionNone;
  bool Active() const { return state != kSelectionNone; }
};

enum class ScrollRequest { kLineUp, kLineDown, kPageUp, kPageDown, kThumb, kTop, kBottom };

struct ScrollBar {
  int minimum = 0;
  int64_t maximum = 1;
  int page = 0;
  int64_t position = 0;
  bool operator==(const ScrollBar&) const = default;
};

// The cells a copy puts into the transmit list's copy buffer (at most 256).
inline constexpr int kClipboardCells = 256;
struct CopyResult {
  int count = 0;           // cells put
  bool truncated = false;  // the selection held more cells of its kind than fit
};

// A frame-mode row count that runs away from the view (on a worker thread):
// a copy of the view's freshly reset row index that `Run` fills by walking
// the whole capture. The capture must not change while it runs.
struct RowCountJob {
  RowIndex rows;
  const capture::CaptureInfo* info = nullptr;
  uint64_t generation = 0;  // the view's layout this count belongs to
  RowCountControl control;
  void Run() { rows.CountRows(*info, &control); }
  // From any thread, before waiting for a count that is no longer wanted:
  // a running `Run` ends within a few thousand records and leaves the rows
  // incomplete (AdoptRowCount refuses them); a `Run` that has already passed
  // its last check finishes normally.
  void Stop() { control.stop.store(true, std::memory_order_relaxed); }
};

// The chart rows of a capture under `options`: how many rows the layout
// makes room for and the settings slots drawn in them (never more than that).
struct ChartRows {
  int shown = 0;
  std::vector<int> slots;
};
ChartRows ChartRowsFor(const capture::CaptureInfo& info, const ViewOptions& options);

class DataView {
 public:
  DataView(capture::CaptureInfo& info, capture::LineState* lineState = nullptr);

  // Lays out the capture for a client area of width x height: takes the
  // view options, resets the top and selection, computes the layout and
  // counts the rows. The control-line display stays on only when the capture
  // has control-line monitoring.
  void LayoutForCapture(const ViewOptions& options, int width, int height);
  // New client size: layout and row count again, top and selection kept.
  void Resize(int width, int height);

  // With deferred counting on, a frame-mode layout whose top is the first
  // record does not walk the whole capture: the screen only needs the rows
  // from the top, which the renderer walks itself. The row count is then
  // pending until a RowCountJob from TakeRowCountJob() is adopted; until
  // then the scroll bar knows of no rows beyond the first screen and the
  // caller must adopt the count before scrolling, searching or copying
  // row positions (Scroll and ShowHit would otherwise see no rows).
  void SetDeferredRowCount(bool on) { deferRowCount_ = on; }
  bool RowCountPending() const { return rowCountPending_; }
  bool LaidOutFor(int width, int height) const { return width == width_ && height == height_; }
  // The job for the pending count (empty rows when none is pending).
  std::unique_ptr<RowCountJob> TakeRowCountJob() const;
  // Takes a finished count; false (and nothing changes) when the layout it
  // was made for has been replaced since or the count was stopped midway.
  bool AdoptRowCount(RowCountJob&& job);

  const ViewLayout& layout() const { return state_.layout; }
  const ViewOptions& options() const { return state_.options; }
  const RowIndex& rows() const { return rows_; }
  int64_t totalRows() const { return rows_.totalRows(); }
  int32_t topIndex() const { return state_.topIndex; }
  int32_t lastVisibleIndex() const { return state_.lastVisibleIndex; }
  const CellMap& cellMap() const { return *cellMap_; }
  const DataSelection& selection() const { return selection_; }
  Renderer* renderer() const { return renderer_.get(); }
  ViewState& state() { return state_; }
  void SetHexView(bool on) { state_.options.hexView = on; }
  void SetMeasuring(bool on) { state_.measuring = on; }

  // Scroll bar values; with a maximum below the page the top goes to `first`.
  ScrollBar UpdateScrollBar();
  // Carries out a scroll request; `thumb` is the tracked position of kThumb.
  // Returns whether `topIndex` changed. Any request clears the selection and
  // sets the search starting points to the new top (see searchStart()).
  bool Scroll(ScrollRequest request, int64_t thumb = 0);
  // Where find next and find previous start after a scroll.
  int32_t searchStart() const { return searchStart_; }

  // Visible cell number under (x, y), or -1 outside the cell area.
  int CellAt(int x, int y) const;
  // Left button down, mouse move while dragging, button up, double click.
  // Each returns whether the view must be redrawn.
  bool MouseDown(int x, int y);
  bool MouseMove(int x, int y);
  void MouseUp() { dragging_ = false; }
  bool DoubleClick(int x, int y);
  bool dragging() const { return dragging_; }
  void ClearSelection() { selection_ = DataSelection{}; }

  bool CanCopy() const { return !info_.Empty() && selection_.Active(); }
  // Puts the selected bytes into `cells` as {1, byte} and clears the
  // selection.
  CopyResult Copy(std::span<settings::DataCell, kClipboardCells> cells);

  // After a search hit: scrolls so that the hit is visible when it lies
  // outside the drawn range, and highlights it on the next draw.
  void ShowHit(int32_t hitStart, int32_t hitEnd, int hitKind);

  // Full repaint (no measurement running): grid, labels and the visible rows.
  void Draw(Surface& surface);
  // The highlight of the next draw: the selection or the last search hit.
  HighlightRange Highlight() const;

 private:
  bool LastRecordDrawn() const;
  int64_t TopRow() const;
  void Relayout(int width, int height, bool mayDefer);

  capture::CaptureInfo& info_;
  std::unique_ptr<CellMap> cellMap_;
  ViewState state_;
  RowIndex rows_;
  std::unique_ptr<Renderer> renderer_;
  DataSelection selection_;
  HighlightRange hit_;
  bool dragging_ = false;
  int32_t searchStart_ = -1;
  bool deferRowCount_ = false;
  bool rowCountPending_ = false;
  uint64_t generation_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace lmr::view
