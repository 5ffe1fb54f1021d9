// The search engine. Every search walks the valid records once in scan order
// (forward or backward from a start index, round the ring or round the valid
// part of an unwrapped store) and ends where it started. Error, idle and stamp
// searches and patterns of plain bytes and error marks look only at the
// records a filter over whole chunks of the store passes; other patterns skip
// the records that cannot start or end a match by a tight loop over a table
// keyed by the record's kind and byte. So a search that finds nothing runs at
// close to the speed of reading the store.
#include "search/FindRecord.h"

#include <algorithm>

#include "search/CodeScan.h"
#include "search/ExactPattern.h"

namespace lmr::search {
namespace {

using capture::CaptureInfo;
using capture::CaptureRecord;
using capture::kCaptureCapacity;

// Kind nibble and byte of a record word: 4096 keys.
inline uint32_t KeyOf(uint32_t code) { return (code >> 28) << 8 | ((code >> 16) & 0xFF); }
using KeyTable = std::array<uint8_t, 4096>;

inline uint32_t KeyFor(uint32_t kind, uint32_t byte) { return kind << 8 | byte; }

// The scan positions t = 0 .. n-1 and the record index each one stands for.
// Forward from `start` the indexes run start .. n-1, then 0 .. start-1;
// backward start .. 0, then n-1 .. start+1. n is the number of valid records.
class ScanOrder {
 public:
  ScanOrder(const CaptureRecord* ring, int32_t start, int32_t n, bool forward)
      : ring_(ring), start_(start), n_(n), forward_(forward) {}

  int64_t Size() const { return n_; }

  int32_t Index(int64_t t) const {
    int64_t i = forward_ ? start_ + t : start_ - t;
    if (i >= n_) i -= n_;
    if (i < 0) i += n_;
    return static_cast<int32_t>(i);
  }

  // The first position at or after `from` whose record's key is marked, or Size().
  [[gnu::always_inline]] int64_t FindMarked(int64_t from, const KeyTable& table) const {
    const CaptureRecord* ring = ring_;
    const uint8_t* marked = table.data();
    if (forward_) {
      int64_t split = n_ - start_;  // position of index 0
      if (from < split) {
        for (int64_t i = start_ + from; i < n_; ++i) {
          if (marked[KeyOf(ring[i].code)]) return i - start_;
        }
        from = split;
      }
      for (int64_t i = from - split; i < start_; ++i) {
        if (marked[KeyOf(ring[i].code)]) return split + i;
      }
      return n_;
    }
    if (from <= start_) {
      for (int64_t i = start_ - from; i >= 0; --i) {
        if (marked[KeyOf(ring[i].code)]) return start_ - i;
      }
      from = start_ + 1;
    }
    for (int64_t i = start_ - from + n_; i > start_; --i) {
      if (marked[KeyOf(ring[i].code)]) return start_ - i + n_;
    }
    return n_;
  }

 private:
  const CaptureRecord* ring_;
  int64_t start_;
  int64_t n_;
  bool forward_;
};

struct Store {
  const CaptureInfo& info;
  int32_t ValidCount() const { return info.wrapped ? kCaptureCapacity : info.last + 1; }

  // One step with the unwrapped store's rules: forward past `last` goes to 0,
  // backward above `last` goes to `last`.
  int32_t Forward(int32_t i) const {
    int32_t j = capture::NextIndex(i);
    if (!info.wrapped && j > info.last) j = 0;
    return j;
  }
  int32_t Backward(int32_t i) const {
    int32_t j = capture::PrevIndex(i);
    if (!info.wrapped && j > info.last) j = info.last;
    return j;
  }
  int32_t Bounded(int32_t i) const { return !info.wrapped && i > info.last ? info.last : i; }
};

// Where the scan begins. `position` is -1 (or anything outside the ring) when
// there is no previous position.
int32_t StartIndex(const SearchCriteria& c, const Store& store, int position, bool forward) {
  const CaptureInfo& info = store.info;
  if (position < 0 || position >= kCaptureCapacity) return info.first;
  int32_t start = 0;
  switch (c.kind) {
    case kCharacters:
      if (forward) {
        start = store.Forward(position);
        // Too few records left for a whole match: begin again at the oldest.
        if (!info.wrapped && static_cast<int64_t>(start) + c.patternLength - 1 > info.last)
          start = 0;
      } else {
        int64_t p = position <= 0 ? kCaptureCapacity : position;
        start = static_cast<int32_t>(p - 1);
        if (!info.wrapped) start = p < c.patternLength ? info.last : std::min(start, info.last);
      }
      break;
    case kError:
      start = forward ? store.Forward(position) : store.Backward(position);
      break;
    case kIdle:
    case kDateTime:
      if (forward) {
        start = store.Forward(position);
      } else {
        // Just before the item that ends at `position`: three records of an
        // idle item, four of a stamp item.
        start = position;
        int steps = c.kind == kIdle ? 3 : 4;
        for (int s = 0; s < steps; ++s) start = store.Backward(start);
      }
      break;
    default:
      break;
  }
  return store.Bounded(start);
}

// Marks every data or error key that `cell` matches.
KeyTable CellTable(const SearchCriteria& c, const settings::DataCell& cell) {
  KeyTable t{};
  for (uint32_t b = 0; b < 256; ++b) {
    auto byte = static_cast<uint8_t>(b);
    bool data = CellMatches(c, cell, false, byte);
    bool error = CellMatches(c, cell, true, byte);
    t[KeyFor(capture::kKindSdData, b)] = data;
    t[KeyFor(capture::kKindRdData, b)] = data;
    t[KeyFor(capture::kKindSdError, b)] = error;
    t[KeyFor(capture::kKindRdError, b)] = error;
  }
  return t;
}

// One direction's matcher of a character search: the records of its stream
// that form the partial match in progress, in scan order (the first is where
// the match began, forward, or ends, backward).
//
// On a mismatch after a partial match the search starts over one stream
// record after where that match began, with the other direction waiting until
// the scan is back at the mismatch. Because the other direction waits, it sees
// each of its records once, and because this direction sees only its own
// records, starting over is the same as trying the later starts among the
// records held here; so the rescan is done over these records alone instead
// of moving the scan back over the other direction's records in between.
class StreamMatcher {
 public:
  StreamMatcher(const SearchCriteria& c, bool forward)
      : c_(c), n_(c.patternLength), forward_(forward) {}

  bool Idle() const { return k_ == 0; }
  void Abandon() { k_ = 0; }
  int32_t Anchor() const { return indexes_[0]; }

  // Takes the next record of this stream; true when it completes a match.
  bool Feed(uint32_t code, int32_t index) {
    if (Matches(k_, code)) {
      Hold(k_, code, index);
      return ++k_ == n_;
    }
    if (k_ == 0) return false;
    // Start over at each later held record in turn, the new record last.
    Hold(k_, code, index);
    const int held = k_ + 1;
    for (int from = 1; from < held; ++from) {
      int j = 0;
      while (from + j < held && Matches(j, codes_[from + j])) ++j;
      if (from + j == held) {
        std::copy(codes_.begin() + from, codes_.begin() + held, codes_.begin());
        std::copy(indexes_.begin() + from, indexes_.begin() + held, indexes_.begin());
        k_ = held - from;
        return false;
      }
    }
    k_ = 0;
    return false;
  }

 private:
  // Entry j of the pattern in matching order (last to first going backward).
  bool Matches(int j, uint32_t code) const {
    const uint32_t kind = capture::KindOf(code);
    const bool isError = kind == capture::kKindSdError || kind == capture::kKindRdError;
    return CellMatches(c_, c_.pattern[forward_ ? j : n_ - 1 - j], isError,
                       static_cast<uint8_t>(code >> 16));
  }
  void Hold(int slot, uint32_t code, int32_t index) {
    codes_[slot] = code;
    indexes_[slot] = index;
  }

  const SearchCriteria& c_;
  const int n_;
  const bool forward_;
  int k_ = 0;  // pattern entries matched so far
  std::array<uint32_t, kMaxPatternLength + 1> codes_{};
  std::array<int32_t, kMaxPatternLength + 1> indexes_{};
};

bool CharacterSearch(SearchCriteria& c, const Store& store, int32_t start, bool forward) {
  const int n = c.patternLength;
  if (n <= 0 || n > kMaxPatternLength) return false;
  const ScanOrder order(store.info.ring.Records(), start, store.ValidCount(), forward);
  const int64_t size = order.Size();
  // In an unwrapped store the scan passes from `last` to 0 (forward) or from
  // 0 to `last` (backward) at this position; partial matches do not survive it.
  int64_t wrapT = -1;
  if (!store.info.wrapped) wrapT = forward ? size - start : static_cast<int64_t>(start) + 1;

  // The records worth a look: those of an idle direction that match the
  // first entry, and every record of a direction with a match in progress.
  // Index: bit 0 SD busy, bit 1 RD busy.
  std::array<KeyTable, 4> tables;
  tables[0] = CellTable(c, c.pattern[forward ? 0 : n - 1]);
  for (int busy = 1; busy < 4; ++busy) {
    tables[busy] = tables[0];
    for (uint32_t b = 0; b < 256; ++b) {
      if (busy & 1) {
        tables[busy][KeyFor(capture::kKindSdData, b)] = 1;
        tables[busy][KeyFor(capture::kKindSdError, b)] = 1;
      }
      if (busy & 2) {
        tables[busy][KeyFor(capture::kKindRdData, b)] = 1;
        tables[busy][KeyFor(capture::kKindRdError, b)] = 1;
      }
    }
  }
  StreamMatcher sd(c, forward), rd(c, forward);
  const CaptureRecord* ring = store.info.ring.Records();
  bool wrapAhead = wrapT >= 0;

  for (int64_t t = 0; t < size;) {
    const int busy = (sd.Idle() ? 0 : 1) | (rd.Idle() ? 0 : 2);
    const int64_t next = order.FindMarked(t, tables[busy]);
    if (wrapAhead && next >= wrapT) {
      sd.Abandon();
      rd.Abandon();
      wrapAhead = false;
      t = wrapT;
      continue;
    }
    if (next >= size) break;
    t = next;
    const int32_t i = order.Index(t);
    const uint32_t code = ring[i].code;
    const uint32_t kind = capture::KindOf(code);
    StreamMatcher& m = kind == capture::kKindSdData || kind == capture::kKindSdError ? sd : rd;
    if (m.Feed(code, i)) {
      const bool isSd = &m == &sd;
      c.hitStart = forward ? m.Anchor() : i;
      c.hitEnd = forward ? i : m.Anchor();
      c.hitKind = isSd ? kHitSd : kHitRd;
      (isSd ? (forward ? c.sdMatchStart : c.sdMatchEnd)
            : (forward ? c.rdMatchStart : c.rdMatchEnd)) = m.Anchor();
      return true;
    }
    ++t;
  }
  return false;
}

// The first record in scan order that `filter` passes and `accept` takes, or
// -1. Forward from `start` the indexes run start .. n-1, then 0 .. start-1;
// backward start .. 0, then n-1 .. start+1.
template <typename Accept>
int32_t FindItem(const Store& store, int32_t start, bool forward, const CodeFilter& filter,
                 Accept&& accept) {
  const CaptureRecord* ring = store.info.ring.Records();
  const int32_t n = store.ValidCount();
  ChunkHits hits;
  // Indexes [lo, hi), rising going forward and falling going backward.
  auto run = [&](int32_t lo, int32_t hi) -> int32_t {
    int32_t hit = -1;
    ForEachChunk(lo, hi, forward, [&](int32_t low, int32_t high) {
      const int count = CollectPassing(ring, low, high, filter, hits);
      for (int h = 0; h < count; ++h) {
        const int32_t i = low + hits[static_cast<size_t>(forward ? h : count - 1 - h)];
        if (accept(i)) {
          hit = i;
          return true;
        }
      }
      return false;
    });
    return hit;
  };
  if (forward) {
    const int32_t hit = run(start, n);
    return hit >= 0 ? hit : run(0, start);
  }
  const int32_t hit = run(0, start + 1);
  return hit >= 0 ? hit : run(start + 1, n);
}

// Records of one kind.
constexpr CodeFilter KindFilter(uint32_t kind) { return {0xF0000000u, kind << 28, kind << 28}; }

// The idle values (in the item's own unit) that satisfy the length bounds,
// per unit code: an item of unit u is a hit when its value is in
// [low[u], high[u]]. An unreadable unit counts as length 0.
struct IdleValueBounds {
  std::array<uint32_t, 16> low{};
  std::array<uint32_t, 16> high{};

  IdleValueBounds(int64_t lowLength, int64_t highLength) {
    for (uint32_t u = 0; u < 16; ++u) {
      const capture::IdleUnit* unit = capture::IdleUnitOf(u);
      const int64_t scale = unit ? unit->tenthsOfMs : 0;
      int64_t lo = 0, hi = UINT32_MAX;
      if (scale == 0) {
        if (lowLength > 0) lo = 1, hi = 0;
      } else {
        if (lowLength > 0) lo = (lowLength + scale - 1) / scale;
        if (highLength > 0) hi = std::min<int64_t>(hi, highLength / scale);
      }
      if (lo > hi) lo = 1, hi = 0;
      low[u] = static_cast<uint32_t>(lo);
      high[u] = static_cast<uint32_t>(hi);
    }
  }
  bool Takes(const capture::IdleValue& v) const {
    return v.value >= low[v.unit & 0xF] && v.value <= high[v.unit & 0xF];
  }
};

int32_t Advance(int32_t i, int steps) {
  for (int s = 0; s < steps; ++s) i = capture::NextIndex(i);
  return i;
}

// The codes of the `kCount` records that follow `head` round the ring, or
// false when one of them is not of kind `contKind` (a group whose
// continuations are not all there is taken as a hit).
template <size_t kCount>
bool Continuations(const CaptureRecord* ring, int32_t head, uint32_t contKind,
                   std::array<uint32_t, kCount>& codes) {
  int32_t i = head;
  for (size_t s = 0; s < kCount; ++s) {
    i = capture::NextIndex(i);
    codes[s] = ring[i].code;
    if (capture::KindOf(codes[s]) != contKind) return false;
  }
  return true;
}

}  // namespace

bool CellMatches(const SearchCriteria& c, const settings::DataCell& cell, bool errorRecord,
                 uint8_t byte) {
  switch (cell.code) {
    case kLiteral:
      return !errorRecord && byte == cell.operand;
    case kAnyByte:
      return true;
    case kErrorMark:
      return errorRecord && byte == cell.operand;
    case kBitMask: {
      if (errorRecord || cell.operand >= c.masks.size()) return false;
      const auto& m = c.masks[cell.operand];
      return (byte & m.mustBeOne) == m.mustBeOne && (byte & m.mustBeZero) == 0;
    }
    case kValueRange: {
      if (errorRecord || cell.operand >= c.ranges.size()) return false;
      const auto& r = c.ranges[cell.operand];
      return (r.lowOn != 1 || byte >= r.low) && (r.highOn != 1 || byte <= r.high);
    }
    default:
      return false;
  }
}

int64_t IdleLength(const CaptureInfo& info, int32_t head) {
  return IdleLength(capture::DecodeIdle(info, head));
}

int64_t IdleLength(const capture::IdleValue& v) {
  const capture::IdleUnit* unit = capture::IdleUnitOf(v.unit);
  return unit ? static_cast<int64_t>(v.value) * unit->tenthsOfMs : 0;
}

bool FindRecord(SearchCriteria& c, const CaptureInfo& info, int position, int direction) {
  const bool forward = direction == kForward;
  if (direction != kForward && direction != kBackward) return false;
  if (c.kind < kCharacters || c.kind > kDateTime) return false;
  if (!forward && (c.kind == kIdle || c.kind == kDateTime)) c.hitEnd = -1;
  if (info.Empty()) return false;
  const Store store{info};
  const int32_t start = StartIndex(c, store, position, forward);

  switch (c.kind) {
    case kCharacters:
      c.sdMatchEnd = c.rdMatchEnd = -1;
      if (IsExactPattern(c)) return FindExactPattern(c, info, start, forward);
      return CharacterSearch(c, store, start, forward);
    case kError: {
      int32_t hit = FindItem(
          store, start, forward,
          CodeFilter{0xF0000000u, capture::kKindSdError << 28, capture::kKindRdError << 28},
          [&](int32_t i) {
            return (c.errorKinds & ErrorKindBit(capture::Hi(info, i) & 0xFF)) != 0;
          });
      if (hit < 0) return false;
      c.hitStart = c.hitEnd = hit;
      c.hitKind = kHitError;
      return true;
    }
    case kIdle: {
      const CaptureRecord* ring = store.info.ring.Records();
      const IdleValueBounds bounds(c.idleLow, c.idleHigh);
      int32_t hit =
          FindItem(store, start, forward, KindFilter(capture::kKindIdleHead), [&](int32_t head) {
            std::array<uint32_t, 2> cont;
            if (!Continuations(ring, head, capture::kKindIdleCont, cont)) return true;
            return bounds.Takes(capture::DecodeIdle(ring[head].code, cont[0], cont[1]));
          });
      if (hit < 0) return false;
      c.hitStart = hit;
      c.hitEnd = Advance(hit, 2);
      c.hitKind = kHitIdle;
      return true;
    }
    case kDateTime: {
      const uint32_t dateLow = PackDate(c.dateLow), timeLow = PackTime(c.timeLow);
      const uint32_t dateHigh = PackDate(c.dateHigh), timeHigh = PackTime(c.timeHigh);
      const CaptureRecord* ring = store.info.ring.Records();
      int32_t hit =
          FindItem(store, start, forward, KindFilter(capture::kKindStampHead), [&](int32_t head) {
            std::array<uint32_t, 3> cont;
            if (!Continuations(ring, head, capture::kKindStampCont, cont)) return true;
            uint32_t d = 0, t = 0;
            capture::DecodeStamp(info, head, d, t);
            bool notBelow = d > dateLow || (d == dateLow && t >= timeLow);
            bool notAbove = d < dateHigh || (d == dateHigh && t <= timeHigh);
            return notBelow && notAbove;
          });
      if (hit < 0) return false;
      c.hitStart = hit;
      c.hitEnd = Advance(hit, 3);
      c.hitKind = kHitDateTime;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace lmr::search
