// Frame-mode drawing: rows that follow the capture's frames, with the idle and
// stamp columns, and the state a live batch carries to the next.
#include <algorithm>
#include <vector>

#include "capture/ByteTables.h"
#include "capture/TimeFields.h"
#include "view/FrameRowPlan.h"
#include "view/Renderer.h"

namespace lmr::view {

using namespace capture;

void Renderer::BlankStampColumn(const ViewState& state, Surface& surface, int rowY,
                                bool printer) const {
  const int cells = StampColumnCells(state.info->settings.timeStampDisplay);
  if (cells > 0)
    BlankCells(state, surface, state.layout.stampX, rowY, cells - 1, false, rowY, printer);
}

void Renderer::BlankFrameRow(const ViewState& state, Surface& surface, int row, int fromColumn,
                             bool columns, bool printer) const {
  const ViewLayout& l = state.layout;
  const int y = RowY(state, row);
  const int n = l.cellsPerRow - fromColumn;
  BlankCells(state, surface, CellX(state, fromColumn), y, n, true, y, printer);
  if (TwoLineFrameRows())
    BlankCells(state, surface, CellX(state, fromColumn), y + l.secondLineOffset, n, false, y,
               printer);
  if (!columns) return;
  if (state.info->settings.idleDisplay != 0)
    BlankCells(state, surface, l.idleX, y, 2, false, y, printer);
  BlankStampColumn(state, surface, y, printer);
}

void Renderer::BlankRestFrame(const ViewState& state, Surface& surface, CellPos pos) const {
  const ViewLayout& l = state.layout;
  BlankFrameRow(state, surface, pos.row, pos.column, false, false);
  for (int row = pos.row + 1; row < l.rowsPerScreen; ++row) {
    const int y = RowY(state, row);
    surface.Text(4, y + 4, "        ", 12, colors::kWhite, colors::kWhite);
    surface.Text(l.labelX, y, "    ", 17, colors::kWhite, colors::kWhite);
    BlankFrameRow(state, surface, row, 0, true, false);
  }
}

// Draws what the frame-mode walk reports.
struct Renderer::FrameDrawing {
  Renderer& r;
  ViewState& state;
  Surface& surface;
  const DrawRowsArgs& args;
  int style = kCellChar;

  int RowY(int row) const { return r.RowY(state, row); }
  void LeaveRow(const FrameRun& run) {
    r.BlankFrameRow(state, surface, run.pos.row, run.pos.column, false, args.printer);
  }
  void RowStart(const FrameRun&) {}
  void ItemHeader(const FrameRun& run) {
    r.RowHeader(state, surface, RowY(run.pos.row), run.rowNumber + 1, -1, args.printer, "%08d");
  }
  void DataRowStart(const FrameRun& run, bool header) {
    const ViewLayout& l = state.layout;
    const int rowY = RowY(run.pos.row);
    if (run.idleColumnBlank && state.info->settings.idleDisplay != 0)
      r.BlankCells(state, surface, l.idleX, rowY, 2, false, rowY, args.printer);
    if (run.stampColumnBlank) r.BlankStampColumn(state, surface, rowY, args.printer);
    if (header) r.RowHeader(state, surface, rowY, run.rowNumber + 1, -1, args.printer, "%08d");
    // Live drawing treats the screen as a ring of rows: the row after the
    // one begun is cleared for what comes next.
    if (args.live) r.BlankFrameRow(state, surface, NextRow(l, run.pos).row, 0, true, args.printer);
  }
  void Label(int row, bool sd) { r.FrameLabel(state, surface, RowY(row), sd, args.printer); }
  void Item(int32_t index, uint32_t kind, CellPos pos) {
    const bool highlighted = Highlighted(*state.info, args.highlight, index, kind);
    if (kind <= kKindIdleCont)
      r.DrawIdleCell(state, surface, index, pos, highlighted, args.printer);
    else
      r.DrawStampCell(state, surface, index, pos, highlighted, args.printer);
  }
  void Cell(int32_t index, uint32_t kind, CellPos pos) {
    r.DrawRecord(state, surface, index, pos, style,
                 Highlighted(*state.info, args.highlight, index, kind), args.printer);
  }
};

// The walk of a live batch that draws nothing: where each row the batch
// enters begins (the newest rowsPerScreen + 1 of them), the header and label
// each screen row was given last, and the last data record. The records
// still leave the rest of their marks: the cells kept for redrawing and the
// cell map.
struct Renderer::LiveLap {
  LiveLap(Renderer& renderer, ViewState& viewState, int rows)
      : r(renderer),
        state(viewState),
        starts(static_cast<size_t>(rows) + 1),
        header(static_cast<size_t>(rows), -1),
        label(static_cast<size_t>(rows), 0) {}

  void LeaveRow(const FrameRun&) {}
  void RowStart(const FrameRun& at) {
    ++entered;
    if (++slot == starts.size()) slot = 0;
    starts[slot] = at;
  }
  // Where the row `back` rows before the newest entered begins (back at most
  // the screen's rows).
  const FrameRun& Start(int back) const {
    const size_t n = starts.size();
    return starts[(slot + n - static_cast<size_t>(back)) % n];
  }
  void ItemHeader(const FrameRun& run) {
    header[static_cast<size_t>(run.pos.row)] = run.rowNumber + 1;
  }
  void DataRowStart(const FrameRun& run, bool given) {
    if (given) header[static_cast<size_t>(run.pos.row)] = run.rowNumber + 1;
  }
  void Label(int row, bool sd) { label[static_cast<size_t>(row)] = sd ? 1 : 2; }
  void Item(int32_t, uint32_t, CellPos) {}
  void Cell(int32_t index, uint32_t kind, CellPos pos) {
    if (kind == kKindSdData || kind == kKindRdData) {
      r.Remember(kind, index, pos);
      lastData = index;
    }
    r.MapCell(state, index, pos);
  }

  Renderer& r;
  ViewState& state;
  std::vector<FrameRun> starts;  // the newest rows entered, the newest at `slot`
  size_t slot = 0;
  int64_t entered = 0;
  std::vector<int64_t> header;  // row number shown, -1: none given
  std::vector<uint8_t> label;   // 0 none, 1 SD, 2 RD
  int32_t lastData = -1;
};

FrameWalk Renderer::FrameWalkOf(const ViewState& state, const DrawRowsArgs& args,
                                bool counts) const {
  const CaptureInfo& info = *state.info;
  FrameWalk walk;
  walk.info = &info;
  walk.layout = &state.layout;
  walk.rule = Rule();
  walk.codes = FrameCodesOf(info);
  walk.idleColumn = info.settings.idleDisplay != 0;
  walk.stampColumn = StampColumnCells(info.settings.timeStampDisplay) > 0;
  walk.labels = !TwoLineFrameRows();
  walk.live = args.live;
  walk.startPos = args.startPos;
  walk.maxCount = args.maxCount;
  walk.counts = counts;
  return walk;
}

void Renderer::FrameLabel(const ViewState& state, Surface& surface, int rowY, bool sd,
                          bool printer) const {
  const auto& entry = state.info->settings.lineTable[sd ? 1 : 0];
  const std::string label = entry.twoLetter ? " " + entry.name + " " : entry.name + " ";
  surface.Text(state.layout.labelX, rowY * state.layout.yDirection, label, printer ? 38 : 17,
               colors::kBlack, sd ? colors::kSdBack : colors::kRdBack);
}

CellPos Renderer::DrawRowsFrame(ViewState& state, Surface& surface, const DrawRowsArgs& args) {
  const CaptureInfo& info = *state.info;
  const ViewLayout& l = state.layout;
  const RowRule rule = Rule();
  const FrameCodes codes = FrameCodesOf(info);
  // Row number of the row being drawn.
  int64_t rowNumber = 0;
  // A live batch that continues the previous one goes on with its walker and
  // row number; any other live batch takes the walker the rows of the
  // capture give before its first record (one walk from a checkpoint).
  const bool continues = args.live && frame_.liveNext == args.start;
  const RowIndex* rows = state.rows;
  const bool rowsMatch = rows && rows->displayMode() == kFrameMode && rows->rule() == rule &&
                         rows->cellsPerRow() == l.cellsPerRow && rows->codes() == codes;
  const bool counts = args.live && (continues ? frame_.liveCounts : rowsMatch);
  if (continues) {
    rowNumber = frame_.liveRow;
  } else {
    if (!args.live) {
      frame_.idleColumnBlank = frame_.stampColumnBlank = true;
      frame_.walker = FrameRowWalker{};
      frame_.walker.rows = 1;  // the row at the start position exists
      rowNumber = rows ? rows->RowOfIndex(info, args.start) : 0;
    } else if (rowsMatch) {
      // The row of the record before the batch: a first record that begins
      // a row moves on to the next number.
      frame_.walker = rows->WalkerBefore(info, args.start);
      rowNumber = std::max<int64_t>(0, frame_.walker.rows - 1);
    } else {
      rowNumber = rows ? rows->RowOfIndex(info, args.start) : 0;
    }
    frame_.walker.col = args.startPos.column;
  }
  FrameRun run;
  run.index = args.start;
  run.pos = args.startPos;
  run.rowNumber = rowNumber;
  run.topOpen = args.startPos == CellPos{};
  run.walker = frame_.walker;
  run.idleColumnBlank = frame_.idleColumnBlank;
  run.stampColumnBlank = frame_.stampColumnBlank;
  const FrameWalk walk = FrameWalkOf(state, args, counts);
  FrameDrawing drawing{*this, state, surface, args, state.options.hexView ? kCellHex : kCellChar};
  if (!args.live) {
    WalkFrameRows(walk, run, state.topIndex, state.lastVisibleIndex, drawing);
  } else {
    // A live batch can hold many screens of rows. The screen it leaves is
    // drawn by the rows from the last lap on: a first pass without drawing
    // finds where the rows the batch enters begin; drawing starts one screen
    // of rows before the last (that row's drawing blanks the row after it).
    // Rows that did not take part keep the header and label they were given
    // last, so those are put back first. The skipped records still leave the
    // rest of their marks: the cells kept for redrawing, the line states, the
    // cell map and the top record.
    LiveLap lap(*this, state, l.rowsPerScreen);
    FrameRun end = run;
    WalkFrameRows(walk, end, state.topIndex, state.lastVisibleIndex, lap);
    if (lap.entered > l.rowsPerScreen) {
      run = lap.Start(l.rowsPerScreen);
      for (int row = 0; row < l.rowsPerScreen; ++row) {
        const size_t r = static_cast<size_t>(row);
        const int rowY = RowY(state, row);
        if (lap.header[r] >= 0)
          RowHeader(state, surface, rowY, lap.header[r], -1, args.printer, "%08d");
        if (lap.label[r] != 0) FrameLabel(state, surface, rowY, lap.label[r] == 1, args.printer);
      }
    }
    if (lap.lastData >= 0) CopyLineStates(state, Lo(*state.info, lap.lastData));
    rememberDone_ = true;
    WalkFrameRows(walk, run, state.topIndex, state.lastVisibleIndex, drawing);
    rememberDone_ = false;
    frame_.liveNext = NextIndex(run.index);
    frame_.liveRow = run.rowNumber;
    frame_.liveCounts = counts;
  }
  frame_.walker = run.walker;
  frame_.idleColumnBlank = run.idleColumnBlank;
  frame_.stampColumnBlank = run.stampColumnBlank;
  if (args.blankRest && !args.printer && !(run.pos == args.startPos))
    BlankRestFrame(state, surface, run.pos);
  return run.pos;
}

}  // namespace lmr::view
