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

bool FrameRowWalker::StepRest(uint32_t hi, RowRule rule, const FrameCodes& codes, int cellsPerRow) {
  const uint32_t kind = hi >> 12;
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
  complete_ = false;
  checkpoints_.clear();
  checkpoints_.reserve(kCheckpointCount);
  if (displayMode == kFrameMode) Compile();
}

namespace {

// The walker's state apart from its column and row count: the side (0..4),
// whether an idle/stamp run is open, a pending break, and whether a row exists.
constexpr int kStates = 40;
constexpr int kClasses = 128;
constexpr int kRowsExistState = 20;

// What the rule can tell apart in a record: its kind, its row-break flag and
// whether its byte is the start or end code of its direction. 0: no part.
int ClassOf(uint32_t hi, RowRule rule, const FrameCodes& codes) {
  const uint32_t kind = hi >> 12;
  if (!FrameRowWalker::TakesPart(kind, rule)) return 0;
  int c = static_cast<int>(kind) * 8;
  if (kind >= kKindSdData && kind <= kKindRdError && (hi & 0x100)) c += 4;
  if (kind == kKindSdData || kind == kKindRdData) {
    const int b = static_cast<int>(hi & 0xFF);
    const bool sd = kind == kKindSdData;
    if (b == (sd ? codes.sdStart : codes.rdStart)) c += 2;
    if (b == (sd ? codes.sdEnd : codes.rdEnd)) c += 1;
  }
  return c;
}

}  // namespace

// The fast walker keeps its state multiplied by the number of classes, so
// that the next look-up needs no multiplication.
RowIndex::FastWalker RowIndex::FastOf(const FrameRowWalker& w) {
  const int state = w.side + 5 * (w.run > 0) + 10 * w.pending + kRowsExistState * (w.rows > 0);
  return {w.col, state * kClasses, w.rows};
}

FrameRowWalker RowIndex::WalkerOf(const FastWalker& f) {
  const int state = f.state / kClasses;
  FrameRowWalker w;
  w.col = f.col;
  w.side = state % 5;
  w.run = (state / 5) % 2;
  w.pending = (state / 10) % 2 != 0;
  w.rows = f.rows;
  return w;
}

void RowIndex::Compile() {
  classOf_.assign(65536, 0);
  std::vector<int> sample(kClasses, -1);  // one `hi` of each class
  for (uint32_t hi = 0; hi < 65536; ++hi) {
    const int c = ClassOf(hi, rule_, codes_);
    classOf_[hi] = static_cast<uint8_t>(c);
    if (sample[static_cast<size_t>(c)] < 0) sample[static_cast<size_t>(c)] = static_cast<int>(hi);
  }
  next_.assign(kStates * kClasses, 0);
  action_.assign(kStates * kClasses, 0);
  constexpr int kWide = 1 << 30;  // no row is full while probing
  for (int state = 0; state < kStates; ++state) {
    for (int c = 0; c < kClasses; ++c) {
      const int hi = sample[static_cast<size_t>(c)];
      const int64_t rowsBefore = state >= kRowsExistState ? 1 : 0;
      FrameRowWalker a = WalkerOf({5, state * kClasses, rowsBefore});
      FrameRowWalker b = WalkerOf({9, state * kClasses, rowsBefore});
      if (hi >= 0) {
        a.Step(static_cast<uint32_t>(hi), rule_, codes_, kWide);
        b.Step(static_cast<uint32_t>(hi), rule_, codes_, kWide);
      }
      // The new column is col * mul + add with mul and add 0 or 1.
      const int mul = (b.col - a.col) / 4;
      const int add = a.col - 5 * mul;
      const int brk = a.rows > rowsBefore ? 1 : 0;
      const size_t at = static_cast<size_t>(state * kClasses + c);
      next_[at] = static_cast<uint16_t>(FastOf(a).state);
      action_[at] = static_cast<uint8_t>(mul | (add << 1) | (brk << 2));
    }
  }
  moves_.resize(action_.size());
  for (size_t at = 0; at < action_.size(); ++at) {
    moves_[at] = {next_[at], static_cast<int8_t>(-(action_[at] & 1)),
                  static_cast<uint8_t>((action_[at] >> 1) & 1),
                  static_cast<uint8_t>((action_[at] >> 2) & 1)};
  }
}

inline bool RowIndex::FastStep(FastWalker& w, uint32_t hi) const {
  const uint32_t c = classOf_[hi];
  const size_t at = static_cast<size_t>(w.state) + c;
  const uint32_t action = action_[at];
  // col * mul + add, with mul and add 0 or 1.
  int col = (w.col & -static_cast<int>(action & 1)) + static_cast<int>((action >> 1) & 1);
  const bool over = (c != 0) & (col > cellsPerRow_);
  col = over ? 1 : col;
  const bool newRow = ((action >> 2) != 0) | over;
  w.state = next_[at];
  w.col = col;
  w.rows += newRow;
  return newRow;
}

template <typename Visit>
void RowIndex::Walk(const CaptureInfo& info, const Checkpoint& from, int64_t end,
                    Visit&& visit) const {
  const CaptureRecord* ring = info.ring.Records();
  int64_t offset = from.offset;
  // Counts the records visited, however the walk ends.
  struct Count {
    int64_t& total;
    const int64_t& at;
    int64_t start;
    ~Count() { total += at - start; }
  } count{walked_, offset, offset};
  // The tables cover the walk once a row exists; the records before the
  // first row go through the rule itself.
  FrameRowWalker slow = from.before;
  for (; offset < end && slow.rows == 0; ++offset) {
    const FastWalker before = FastOf(slow);
    const int32_t i = IndexAt(info, offset);
    const bool newRow = slow.Step(ring[i].code >> 16, rule_, codes_, cellsPerRow_);
    if (visit(offset, i, newRow, before, FastOf(slow))) return;
  }
  FastWalker w = FastOf(slow);
  // The records lie in at most two contiguous pieces of the ring.
  int32_t i = offset < end ? IndexAt(info, offset) : 0;
  while (offset < end) {
    const int64_t piece = std::min<int64_t>(end - offset, kCaptureCapacity - i);
    const CaptureRecord* r = ring + i;
    for (int64_t k = 0; k < piece; ++k, ++offset) {
      const FastWalker before = w;
      const bool newRow = FastStep(w, r[k].code >> 16);
      if (visit(offset, static_cast<int32_t>(i + k), newRow, before, w)) return;
    }
    i = 0;
  }
}

namespace {

constexpr int64_t kCheckMask = RowCountControl::kStopCheckSpacing - 1;
static_assert((RowCountControl::kStopCheckSpacing & kCheckMask) == 0);

// Reports how far the count got; true when it is no longer wanted.
bool StopAsked(RowCountControl* control, int64_t offset) {
  if (control == nullptr) return false;
  control->counted.store(offset, std::memory_order_relaxed);
  return control->stop.load(std::memory_order_relaxed);
}

// Stretches of the capture a count walks side by side: the walks of the rule
// are chains of dependent table look-ups, and independent chains keep the
// processor busy while each waits for its next look-up.
constexpr int kLanes = 4;

}  // namespace

// One record of a stretch, as FastStep. A row start of the rule (which
// always resets the column) and a full row never come together; full rows
// are the rarer.
inline void RowIndex::LaneStep(const Move* moves, const uint8_t* classOf, int cells, uint32_t hi,
                               Lane& l) {
  const Move& m = moves[l.state + classOf[hi]];
  int col = (l.col & m.keep) + m.add;
  if (__builtin_expect(col > cells, 0)) {
    col = 1;
    ++l.rows;
  }
  l.col = col;
  l.rows += m.brk;
  l.state = m.next;
}

void RowIndex::KeepCheckpoint(int64_t offset, const FastWalker& before, int64_t& due) {
  if (checkpoints_.size() < static_cast<size_t>(kCheckpointCount))
    checkpoints_.push_back({offset, WalkerOf(before)});
  due = (offset / kCheckpointSpacing + 1) * kCheckpointSpacing;
}

bool RowIndex::CountAlong(const CaptureInfo& info, int64_t from, int64_t to, FastWalker& w,
                          int64_t& due, RowCountControl* control) {
  const CaptureRecord* ring = info.ring.Records();
  for (int64_t offset = from; offset < to; ++offset) {
    if ((offset & kCheckMask) == 0 && StopAsked(control, offset)) return false;
    const uint32_t hi = ring[IndexAt(info, offset)].code >> 16;
    const FastWalker before = w;
    bool newRow;
    if (w.rows == 0) {
      // The tables cover the walk once a row exists; the records before the
      // first row go through the rule itself.
      FrameRowWalker slow = WalkerOf(w);
      newRow = slow.Step(hi, rule_, codes_, cellsPerRow_);
      w = FastOf(slow);
    } else {
      newRow = FastStep(w, hi);
    }
    if (newRow && offset >= due) KeepCheckpoint(offset, before, due);
  }
  return true;
}

bool RowIndex::CountLanes(const CaptureInfo& info, int64_t from, FastWalker& w, int64_t& due,
                          RowCountControl* control) {
  constexpr int64_t kStretch = kCheckpointSpacing;
  // Steps between stop checks: kStopCheckSpacing records over all lanes.
  constexpr int64_t kStepsPerCheck = RowCountControl::kStopCheckSpacing / kLanes;
  const CaptureRecord* ring = info.ring.Records();
  const Move* moves = moves_.data();
  const uint8_t* classOf = classOf_.data();
  const int cells = cellsPerRow_;
  // Every stretch but the first starts from a guess: some row exists, no
  // side yet. The walk of the rule forgets where it started after a few
  // records (a data record fixes the side, the next row start the column).
  const FastWalker guess = FastOf(FrameRowWalker{0, 0, 0, false, 1});
  const auto start = [&](const FastWalker& f) {
    return Lane{static_cast<size_t>(f.state), f.col, f.rows};
  };
  std::array<Lane, kLanes> lanes = {start(w), start(guess), start(guess), start(guess)};
  static_assert(kLanes == 4);
  const CaptureRecord* r = ring + IndexAt(info, from);
  for (int64_t step = 0; step < kStretch; step += kStepsPerCheck) {
    if (StopAsked(control, from + step * kLanes)) return false;
    const int64_t end = std::min(kStretch, step + kStepsPerCheck);
    Lane l0 = lanes[0], l1 = lanes[1], l2 = lanes[2], l3 = lanes[3];
    for (int64_t k = step; k < end; ++k) {
      LaneStep(moves, classOf, cells, r[k].code >> 16, l0);
      LaneStep(moves, classOf, cells, r[k + kStretch].code >> 16, l1);
      LaneStep(moves, classOf, cells, r[k + 2 * kStretch].code >> 16, l2);
      LaneStep(moves, classOf, cells, r[k + 3 * kStretch].code >> 16, l3);
    }
    lanes = {l0, l1, l2, l3};
  }
  // Each stretch from the exact walker the one before left: walked again
  // beside its guess until both agree (from there the guessed walk differs
  // only by a number of rows), and until its first row start is kept.
  for (int j = 0; j < kLanes; ++j) {
    const int64_t begin = from + j * kStretch;
    const int64_t end = begin + kStretch;
    FastWalker exact = w;
    FastWalker guessed = j == 0 ? w : guess;
    bool agree = false;
    int64_t rowsAhead = 0;  // rows of the exact walk beyond the guessed one
    for (int64_t offset = begin; offset < end; ++offset) {
      if (!agree && exact.state == guessed.state && exact.col == guessed.col) {
        agree = true;
        rowsAhead = exact.rows - guessed.rows;
      }
      if (agree && due >= end) break;
      const uint32_t hi = ring[IndexAt(info, offset)].code >> 16;
      const FastWalker before = exact;
      if (FastStep(exact, hi) && offset >= due) KeepCheckpoint(offset, before, due);
      if (!agree) FastStep(guessed, hi);
    }
    const Lane& l = lanes[static_cast<size_t>(j)];
    w = agree ? FastWalker{l.col, static_cast<int>(l.state), l.rows + rowsAhead} : exact;
  }
  return true;
}

int64_t RowIndex::CountRows(const CaptureInfo& info, RowCountControl* control) {
  checkpoints_.clear();
  totalRows_ = 0;
  complete_ = false;
  const int64_t n = StoredCount(info);
  if (displayMode_ != kFrameMode) {
    totalRows_ = cellsPerRow_ > 0 ? n / cellsPerRow_ : 0;
    complete_ = true;
    if (control) control->counted.store(n, std::memory_order_relaxed);
    return totalRows_;
  }
  FastWalker w = FastOf(FrameRowWalker{});
  int64_t due = kCheckpointSpacing;
  int64_t offset = 0;
  bool going = true;
  // One after another up to the first row (and always without a cell per
  // row), then whole stretches side by side, the rest one after another.
  const bool lanes = cellsPerRow_ > 0;
  do {
    const int64_t to = std::min(n, (offset / kCheckpointSpacing + 1) * kCheckpointSpacing);
    going = CountAlong(info, offset, to, w, due, control);
    offset = to;
  } while (going && offset < n && (w.rows == 0 || !lanes));
  constexpr int64_t kChunk = kLanes * kCheckpointSpacing;
  for (; going && offset + kChunk <= n; offset += kChunk) {
    // The stretches that reach past the ring's end go one after another.
    going = IndexAt(info, offset) + kChunk <= kCaptureCapacity
                ? CountLanes(info, offset, w, due, control)
                : CountAlong(info, offset, offset + kChunk, w, due, control);
  }
  if (going) going = CountAlong(info, offset, n, w, due, control);
  walked_ += going ? n : offset;
  if (!going) {
    // Nothing may use a part of the rows: the index stays as Reset left it.
    checkpoints_.clear();
    return 0;
  }
  if (control) control->counted.store(n, std::memory_order_relaxed);
  totalRows_ = w.rows;
  complete_ = true;
  return totalRows_;
}

bool RowIndex::operator==(const RowIndex& other) const {
  return displayMode_ == other.displayMode_ && rule_ == other.rule_ && codes_ == other.codes_ &&
         cellsPerRow_ == other.cellsPerRow_ && totalRows_ == other.totalRows_ &&
         complete_ == other.complete_ && checkpoints_ == other.checkpoints_;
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
  int32_t found = -1;
  Walk(info, StartFor(0, true, row), n,
       [&](int64_t, int32_t i, bool newRow, const FastWalker&, const FastWalker& after) {
         if (newRow && after.rows - 1 == row) found = i;
         return found >= 0;
       });
  return found;
}

int64_t RowIndex::RowOfIndex(const CaptureInfo& info, int32_t index) const {
  const int64_t target = OffsetOf(info, index);
  if (displayMode_ != kFrameMode) return cellsPerRow_ > 0 ? target / cellsPerRow_ : 0;
  const Checkpoint c = StartFor(target, false, 0);
  int64_t rows = c.before.rows;
  Walk(info, c, std::min(target + 1, StoredCount(info)),
       [&](int64_t, int32_t, bool, const FastWalker&, const FastWalker& after) {
         rows = after.rows;
         return false;
       });
  return std::max<int64_t>(0, rows - 1);
}

FrameRowWalker RowIndex::WalkerBefore(const CaptureInfo& info, int32_t index) const {
  const int64_t target = std::min(OffsetOf(info, index), StoredCount(info));
  const Checkpoint c = StartFor(target, false, 0);
  FrameRowWalker w = c.before;
  Walk(info, c, target, [&](int64_t, int32_t, bool, const FastWalker&, const FastWalker& after) {
    w = WalkerOf(after);
    return false;
  });
  return w;
}

}  // namespace lmr::view
