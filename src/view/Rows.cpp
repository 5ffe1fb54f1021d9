// Row division of a capture: the frame-mode row rules and the checkpoints.
#include "view/Rows.h"

#include <algorithm>

#include "settings/MeasurementSettings.h"

namespace lmr::view {

using namespace capture;

RowRule RuleForCapture(const CaptureInfo& info) {
  const auto& s = info.settings;
  if (s.model == settings::kModel10A) return RowRule::kAsync;
  if (s.protocol == settings::kSpi) return RowRule::kSpi;
  if (s.protocol == settings::kI2c) return RowRule::kI2c;
  return RowRule::kAsync;
}

FrameCodes FrameCodesOf(const CaptureInfo& info) {
  const auto& f = info.settings.frameCodes;
  auto code = [](const settings::FrameCode& c) { return c.present ? int{c.code} : -1; };
  return {code(f[0]), code(f[1]), code(f[2]), code(f[3])};
}

bool FrameRowWalker::TakesPart(uint32_t kind, RowRule rule) {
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

bool FrameRowWalker::Step(uint32_t hi, RowRule rule, const FrameCodes& codes, int cellsPerRow) {
  const uint32_t kind = hi >> 12;
  // Most records are data of the row's own direction that neither break nor
  // fill the row: they only take the next cell.
  if (static_cast<int>(kind) == side && kind <= kKindRdData && (hi & 0x100) == 0 && !pending &&
      run == 0 && col < cellsPerRow && (kind == kKindSdData || rule == RowRule::kAsync)) {
    const int byte = static_cast<int>(hi & 0xFF);
    const bool sd = kind == kKindSdData;
    if (byte != (sd ? codes.sdStart : codes.rdStart) && byte != (sd ? codes.sdEnd : codes.rdEnd)) {
      ++col;
      return false;
    }
  }
  // Records the rule does not know take no cell and leave the rows alone.
  if (!TakesPart(kind, rule)) return false;
  bool brk = pending;
  const bool fresh = pending || run == 0;
  if (pending) {
    col = 0;
    pending = false;
  }
  int next = col + 1;
  switch (kind) {
    case kKindLineChange:
      col = next;
      run = 0;
      break;
    case kKindIdleHead:
    case kKindIdleCont:
    case kKindStampHead:
    case kKindStampCont:
      // A run of idle and stamp records starts a row and takes no data cells.
      brk = fresh;
      if (run == 0) col = 0;
      ++run;
      break;
    default: {
      run = 0;
      const bool sd = kind == kKindSdData || kind == kKindSdError || kind == kKindI2cCondition;
      const bool data = kind == kKindSdData || kind == kKindRdData;
      const int dataSide = sd ? 1 : 2;
      const int errorSide = sd ? 3 : 4;
      const int start = sd ? codes.sdStart : codes.rdStart;
      const int end = sd ? codes.sdEnd : codes.rdEnd;
      const int byte = static_cast<int>(hi & 0xFF);
      const bool rowBreak = kind != kKindI2cCondition && (hi & 0x100) != 0;
      if (!rowBreak && rows > 0 && (side == 0 || side == dataSide || side == errorSide)) {
        if (!data) {
          col = next;
          side = errorSide;
        } else {
          if (start >= 0 && byte == start) {
            next = 1;
            brk = fresh;
          }
          col = next;
          side = dataSide;
          if (end >= 0 && byte == end) pending = true;
        }
      } else {
        brk = fresh;
        col = 1;
        side = data ? dataSide : errorSide;
        if (data && end >= 0 && byte == end) pending = true;
      }
      break;
    }
  }
  bool newRow = brk;
  if (col > cellsPerRow) {
    col = 1;
    newRow = true;
  }
  if (newRow) ++rows;
  return newRow;
}

void RowIndex::Reset(int displayMode, RowRule rule, const FrameCodes& codes, int cellsPerRow) {
  displayMode_ = displayMode;
  rule_ = rule;
  codes_ = codes;
  cellsPerRow_ = cellsPerRow;
  totalRows_ = 0;
  checkpoints_.clear();
  checkpoints_.reserve(kCheckpointCount);
}

int64_t RowIndex::CountRows(const CaptureInfo& info) {
  checkpoints_.clear();
  const int64_t n = StoredCount(info);
  if (displayMode_ != kFrameMode) {
    totalRows_ = cellsPerRow_ > 0 ? n / cellsPerRow_ : 0;
    return totalRows_;
  }
  const CaptureRecord* ring = Ring();
  FrameRowWalker w;
  int64_t lastCheckpoint = 0;
  int64_t offset = 0;
  // The stored records lie in at most two contiguous pieces of the ring.
  int32_t i = n > 0 ? info.first : 0;
  while (offset < n) {
    const int64_t piece = std::min<int64_t>(n - offset, kCaptureCapacity - i);
    const CaptureRecord* r = ring + i;
    for (int64_t k = 0; k < piece; ++k, ++offset) {
      if (offset - lastCheckpoint >= kCheckpointSpacing &&
          checkpoints_.size() < static_cast<size_t>(kCheckpointCount)) {
        FrameRowWalker before = w;
        if (w.Step(r[k].code >> 16, rule_, codes_, cellsPerRow_)) {
          checkpoints_.push_back({offset, before});
          lastCheckpoint = offset;
        }
        continue;
      }
      w.Step(r[k].code >> 16, rule_, codes_, cellsPerRow_);
    }
    i = 0;
  }
  totalRows_ = w.rows;
  return totalRows_;
}

RowIndex::Checkpoint RowIndex::StartFor(int64_t offset, bool byRow, int64_t row) const {
  Checkpoint start{0, FrameRowWalker{}};
  for (const Checkpoint& c : checkpoints_) {
    if (byRow ? c.before.rows > row : c.offset > offset) break;
    start = c;
  }
  return start;
}

int32_t RowIndex::RowStartIndex(const CaptureInfo& info, int64_t row) const {
  const int64_t n = StoredCount(info);
  if (row < 0 || n == 0) return -1;
  if (row == 0) return info.first;
  if (displayMode_ != kFrameMode) {
    if (cellsPerRow_ <= 0) return -1;
    const int64_t offset = row * cellsPerRow_;
    return offset < n ? IndexAt(info, offset) : -1;
  }
  if (row >= totalRows_) return -1;
  Checkpoint c = StartFor(0, true, row);
  FrameRowWalker w = c.before;
  const CaptureRecord* ring = Ring();
  for (int64_t offset = c.offset; offset < n; ++offset) {
    const int32_t i = IndexAt(info, offset);
    if (w.Step(ring[i].code >> 16, rule_, codes_, cellsPerRow_) && w.rows - 1 == row) return i;
  }
  return -1;
}

int64_t RowIndex::RowOfIndex(const CaptureInfo& info, int32_t index) const {
  const int64_t target = OffsetOf(info, index);
  if (displayMode_ != kFrameMode) return cellsPerRow_ > 0 ? target / cellsPerRow_ : 0;
  Checkpoint c = StartFor(target, false, 0);
  FrameRowWalker w = c.before;
  const CaptureRecord* ring = Ring();
  const int64_t n = StoredCount(info);
  for (int64_t offset = c.offset; offset <= target && offset < n; ++offset) {
    w.Step(ring[IndexAt(info, offset)].code >> 16, rule_, codes_, cellsPerRow_);
  }
  return std::max<int64_t>(0, w.rows - 1);
}

}  // namespace lmr::view
