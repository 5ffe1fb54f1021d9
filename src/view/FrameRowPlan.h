// The frame-mode row walk of the renderer: which records enter which rows of
// the screen, where a row is left, which rows are given a row number or a
// direction label and which record comes to stand top-left. Drawing follows
// the walk; live drawing also walks a batch without drawing to find where its
// last screen of rows begins.
#pragma once

#include <algorithm>
#include <cstdint>

#include "capture/CaptureStore.h"
#include "view/Rows.h"
#include "view/ViewLayout.h"

namespace lmr::view {

// Where a frame-mode walk stands before the record at `index`.
struct FrameRun {
  int32_t index = 0;
  CellPos pos;
  int64_t rowNumber = 0;  // number of the row at `pos` (from 0)
  int64_t drawn = 0;      // data records (not idle or stamp items) so far
  bool moved = false;
  bool topOpen = false;  // the top row's first item is still to come
  FrameRowWalker walker;
  bool idleColumnBlank = true;
  bool stampColumnBlank = true;
};

// What a walk goes by: the capture, the screen's rows and the records to walk.
struct FrameWalk {
  const capture::CaptureInfo* info = nullptr;
  const ViewLayout* layout = nullptr;
  RowRule rule = RowRule::kAsync;
  FrameCodes codes;
  bool idleColumn = false;   // the capture shows idle items in their column
  bool stampColumn = false;  // and stamp items in theirs
  bool labels = false;       // rows of one data line, labelled with their direction
  // Live drawing goes round the screen as a ring of rows; any other walk ends
  // after one lap of the screen.
  bool live = false;
  CellPos startPos;
  int64_t maxCount = 0;  // data records at most
  // Row numbers follow the rows of the capture's records (an empty row takes
  // the number of its record's row).
  bool counts = false;
};

// Walks frame-mode records from `run` until the capture's last record or
// `walk.maxCount` data records, reporting to `sink`, in the order a drawing
// needs them:
//   LeaveRow(run)             the row at run.pos is left with content
//   RowStart(resume)          a walk from `resume` begins with a new row
//   ItemHeader(run)           an idle or stamp row at run.pos takes its number
//   DataRowStart(run, header) a data row begins at run.pos (numbered or not)
//   Label(row, sd)            the row's direction label
//   Item(index, kind, pos)    one cell of an idle or stamp item
//   Cell(index, kind, pos)    one record's cell
// `topIndex` receives the record that comes to stand top-left and `lastIndex`
// the last record walked.
template <typename Sink>
void WalkFrameRows(const FrameWalk& walk, FrameRun& run, int32_t& topIndex, int32_t& lastIndex,
                   Sink& sink) {
  using namespace capture;
  const CaptureInfo& info = *walk.info;
  const ViewLayout& l = *walk.layout;
  CellPos& pos = run.pos;
  int32_t last = lastIndex;
  for (;; run.index = NextIndex(run.index)) {
    const int32_t index = run.index;
    const uint32_t hi = Hi(info, index);
    const uint32_t kind = hi >> 12;
    bool entersAfter = false;
    if (FrameRowWalker::TakesPart(kind, walk.rule)) {
      const bool rowHasContent = pos.column > 0 || !run.idleColumnBlank || !run.stampColumnBlank;
      const FrameRowWalker walkerBefore = run.walker;
      const bool newRow = run.walker.Step(hi, walk.rule, walk.codes, l.cellsPerRow);
      if (newRow && rowHasContent) {
        sink.LeaveRow(run);
        FrameRun resume = run;
        resume.walker = walkerBefore;
        sink.RowStart(resume);
        pos = NextRow(l, pos);
        ++run.rowNumber;
        run.moved = true;
        run.idleColumnBlank = run.stampColumnBlank = true;
        run.topOpen = pos == CellPos{};
      } else if (!rowHasContent && walk.counts) {
        // An empty row takes the number of the record's row (after a batch
        // that was not drawn in full, the two can differ).
        run.rowNumber = std::max<int64_t>(0, run.walker.rows - 1);
      }
      // A full lap of the screen: the next record would overwrite the first.
      if (!walk.live && run.moved && pos == walk.startPos) break;
      if (kind >= kKindIdleHead && kind <= kKindStampCont) {
        const bool idle = kind <= kKindIdleCont;
        // Without its column (the capture does not show it) an item has no place.
        if (idle ? walk.idleColumn : walk.stampColumn) {
          if (pos.column == 0 && (kind == kKindIdleHead || kind == kKindStampHead)) {
            bool& mine = idle ? run.idleColumnBlank : run.stampColumnBlank;
            const bool other = idle ? run.stampColumnBlank : run.idleColumnBlank;
            if (mine && other) sink.ItemHeader(run);
            mine = false;
          }
          if (run.topOpen) {
            topIndex = index;
            run.topOpen = false;
          }
          sink.Item(index, kind, pos);
        }
      } else {
        if (pos.column == 0) sink.DataRowStart(run, run.idleColumnBlank && run.stampColumnBlank);
        if (walk.labels && kind >= kKindSdData && kind <= kKindRdError)
          sink.Label(pos.row, kind == kKindSdData || kind == kKindSdError);
        if (run.topOpen) {
          topIndex = index;
          run.topOpen = false;
        }
        sink.Cell(index, kind, pos);
        const CellPos next = NextCell(l, pos);
        run.idleColumnBlank = run.stampColumnBlank = true;
        if (!(next == pos)) {
          run.moved = true;
          run.topOpen = next == CellPos{};
          if (next.column == 0) {
            ++run.rowNumber;
            entersAfter = true;
          }
        }
        pos = next;
        ++run.drawn;
      }
    }
    last = index;
    if (entersAfter) {
      FrameRun resume = run;
      resume.index = NextIndex(index);
      sink.RowStart(resume);
    }
    if (index == info.last || run.drawn >= walk.maxCount) break;
  }
  lastIndex = last;
}

}  // namespace lmr::view
