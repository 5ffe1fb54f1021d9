// How the records of a capture are divided into display rows: fixed-length
// rows in continuous mode, rows that follow the frame structure (direction
// changes, row-break flags, start and end codes, idle and stamp runs) in
// frame mode, with checkpoints so that any row is found quickly.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "capture/CaptureStore.h"
#include "view/ViewLayout.h"

namespace lmr::view {

// The frame-mode row rule of a capture's records.
enum class RowRule {
  kAsync,  // SD and RD records, each direction with its start and end codes
  kSpi,    // only SD data and errors (one SPI record carries both directions)
  kI2c,    // SD data, SD errors and I2C conditions form the one direction
};

// Model QM-10A and ASYNC use the ASYNC rule, as do MODBUS and SYNC.
RowRule RuleForCapture(const capture::CaptureInfo& info);

// Start and end codes of both directions, taken from the capture's frame codes.
struct FrameCodes {
  int sdStart = -1;  // -1: not present
  int sdEnd = -1;
  int rdStart = -1;
  int rdEnd = -1;
  bool operator==(const FrameCodes&) const = default;
};
FrameCodes FrameCodesOf(const capture::CaptureInfo& info);

// One step of the frame-mode row rule per record. `Step` returns true when the
// record begins a new row; `rows` counts the rows begun so far.
struct FrameRowWalker {
  int col = 0;
  int side = 0;
  int run = 0;
  bool pending = false;
  int64_t rows = 0;
  bool operator==(const FrameRowWalker&) const = default;

  bool Step(uint32_t hi, RowRule rule, const FrameCodes& codes, int cellsPerRow) {
    // Most records are data of the row's own direction that neither break
    // nor fill the row: they only take the next cell.
    const uint32_t kind = hi >> 12;
    if (static_cast<int>(kind) == side && kind <= capture::kKindRdData && (hi & 0x100) == 0 &&
        !pending && run == 0 && col < cellsPerRow &&
        (kind == capture::kKindSdData || rule == RowRule::kAsync)) {
      const int byte = static_cast<int>(hi & 0xFF);
      const bool sd = kind == capture::kKindSdData;
      if (byte != (sd ? codes.sdStart : codes.rdStart) &&
          byte != (sd ? codes.sdEnd : codes.rdEnd)) {
        ++col;
        return false;
      }
    }
    return StepRest(hi, rule, codes, cellsPerRow);
  }
  // Whether the rule gives a record of `kind` a cell (records the rule
  // ignores are not drawn in frame mode).
  static bool TakesPart(uint32_t kind, RowRule rule) {
    using namespace capture;
    switch (kind) {
      case kKindSdData:
      case kKindSdError:
      case kKindIdleHead:
      case kKindIdleCont:
      case kKindStampHead:
      case kKindStampCont:
      case kKindLineChange:
        return true;
      case kKindRdData:
      case kKindRdError:
        return rule == RowRule::kAsync;
      case kKindI2cCondition:
        return rule == RowRule::kI2c;
      default:
        return false;
    }
  }

 private:
  // Every record the common case above leaves.
  bool StepRest(uint32_t hi, RowRule rule, const FrameCodes& codes, int cellsPerRow);
};

// Lets another thread follow a running frame-mode count and stop it midway.
// The count looks at both every kStopCheckSpacing records.
struct RowCountControl {
  static constexpr int64_t kStopCheckSpacing = 4096;
  std::atomic<bool> stop{false};
  // Records counted so far: how far the count got when it was last looked
  // at, the whole capture once it is done.
  std::atomic<int64_t> counted{0};
};

// The row division of one capture for one layout. Rows are numbered from 0;
// in frame mode row r begins at the record that starts the (r+1)-th row of
// the rule, except that row 0 always begins at `first` (records before the
// first row start, such as leading line changes, belong to row 0).
//
// A frame-mode count keeps a checkpoint at the first row start at or after
// every multiple of kCheckpointSpacing records from `first` (one checkpoint
// for several multiples when a row is longer than the spacing), so that a
// look-up walks about kCheckpointSpacing records at most.
class RowIndex {
 public:
  static constexpr int kCheckpointCount = 1350;
  static constexpr int kCheckpointSpacing = 50000;

  // Forgets the checkpoints and remembers the division to use.
  void Reset(int displayMode, RowRule rule, const FrameCodes& codes, int cellsPerRow);
  // Walks the whole capture once (frame mode), fills the checkpoints and
  // returns the number of rows; continuous mode: records / cellsPerRow.
  // With `control`, a stop it asks for ends the walk at the next check: the
  // index is then left incomplete, as after Reset (no checkpoints, no rows),
  // and 0 is returned.
  int64_t CountRows(const capture::CaptureInfo& info, RowCountControl* control = nullptr);
  int64_t totalRows() const { return totalRows_; }
  // Whether the last count walked the whole capture (false after Reset and
  // after a stopped count).
  bool complete() const { return complete_; }
  // The same division: layout, rows and checkpoints (not the look-up cost).
  bool operator==(const RowIndex& other) const;

  // Index of the record that begins row `row`, or -1 beyond the last row.
  int32_t RowStartIndex(const capture::CaptureInfo& info, int64_t row) const;
  // Row of the record at `index` (an index inside the store).
  int64_t RowOfIndex(const capture::CaptureInfo& info, int32_t index) const;
  // Frame mode: the row walker just before the record at `index`, as a walk
  // of the rule from `first` leaves it (the row count is that of the records
  // before `index`).
  FrameRowWalker WalkerBefore(const capture::CaptureInfo& info, int32_t index) const;
  // Records walked by the frame-mode look-ups and counts so far (a measure of
  // their cost).
  int64_t recordsWalked() const { return walked_; }

  int displayMode() const { return displayMode_; }
  int cellsPerRow() const { return cellsPerRow_; }
  RowRule rule() const { return rule_; }
  const FrameCodes& codes() const { return codes_; }
  size_t checkpointCount() const { return checkpoints_.size(); }

 private:
  struct Checkpoint {
    int64_t offset = -1;    // records after `first` of the row-starting record
    FrameRowWalker before;  // the walker just before that record
    bool operator==(const Checkpoint&) const = default;
  };
  // The last checkpoint at or before `offset`, or the start of the capture.
  Checkpoint StartFor(int64_t offset, bool byRow, int64_t row) const;

  // The row rule compiled into tables, so that walking millions of records
  // costs a few table look-ups per record: the class of every `hi` value and
  // the walker's next state for each state and class (derived from
  // FrameRowWalker::Step itself).
  struct FastWalker {
    int col = 0;
    int state = 0;
    int64_t rows = 0;
  };
  void Compile();
  bool FastStep(FastWalker& w, uint32_t hi) const;
  // Walks records from a checkpoint up to offset `end` (exclusive), calling
  // visit(offset, index, newRow, before, after) until it returns true.
  template <typename Visit>
  void Walk(const capture::CaptureInfo& info, const Checkpoint& from, int64_t end,
            Visit&& visit) const;
  static FastWalker FastOf(const FrameRowWalker& w);
  static FrameRowWalker WalkerOf(const FastWalker& w);
  // Walks the records at offsets [from, to) one after another from `w`
  // (exact), keeping the checkpoints that fall due; false when a stop was
  // asked for on the way.
  bool CountAlong(const capture::CaptureInfo& info, int64_t from, int64_t to, FastWalker& w,
                  int64_t& due, RowCountControl* control);
  // Walks kLanes stretches of kCheckpointSpacing records from `from` at
  // once (they lie in one piece of the ring), each from a guessed state,
  // then mends each stretch's rows from the exact walker `w` the one before
  // leaves; false when a stop was asked for.
  bool CountLanes(const capture::CaptureInfo& info, int64_t from, FastWalker& w, int64_t& due,
                  RowCountControl* control);
  void KeepCheckpoint(int64_t offset, const FastWalker& before, int64_t& due);
  std::vector<uint8_t> classOf_;
  std::vector<uint16_t> next_;   // next state (times the class count)
  std::vector<uint8_t> action_;  // bit 0 keep the column, bit 1 add one, bit 2 new row
  // The same tables as one entry per state and class, for the lanes: the
  // next state, and the column becomes (col & keep) + add.
  struct alignas(8) Move {
    uint16_t next;
    int8_t keep;
    uint8_t add;
    uint8_t brk;
  };
  std::vector<Move> moves_;
  // The walker of one stretch (state as in FastWalker).
  struct Lane {
    size_t state;
    int col;
    int64_t rows;
  };
  static void LaneStep(const Move* moves, const uint8_t* classOf, int cells, uint32_t hi, Lane& l);

  int displayMode_ = 0;
  RowRule rule_ = RowRule::kAsync;
  FrameCodes codes_;
  int cellsPerRow_ = 0;
  int64_t totalRows_ = 0;
  bool complete_ = false;
  std::vector<Checkpoint> checkpoints_;  // at most kCheckpointCount
  mutable int64_t walked_ = 0;
};

// Offset of ring index `index` from the capture's `first` record.
inline int64_t OffsetOf(const capture::CaptureInfo& info, int32_t index) {
  int64_t d = static_cast<int64_t>(index) - info.first;
  return d < 0 ? d + capture::kCaptureCapacity : d;
}
// Ring index `offset` records after `first`.
inline int32_t IndexAt(const capture::CaptureInfo& info, int64_t offset) {
  int64_t i = info.first + offset;
  if (i >= capture::kCaptureCapacity) i -= capture::kCaptureCapacity;
  return static_cast<int32_t>(i);
}
// Number of records in the store.
inline int64_t StoredCount(const capture::CaptureInfo& info) {
  return info.last < 0 ? 0 : OffsetOf(info, info.last) + 1;
}

}  // namespace lmr::view
