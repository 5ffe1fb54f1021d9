// The search engine. Every search walks the valid records once in scan order
// (forward or backward from a start index, round the ring or round the valid
// part of an unwrapped store) and ends where it started. Records that cannot
// start or end a match are skipped by a tight loop over a table keyed by the
// record's kind and byte, so a search that finds nothing runs at close to the
// speed of reading the store.
#include "search/FindRecord.h"

#include <algorithm>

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
  ScanOrder(int32_t start, int32_t n, bool forward) : start_(start), n_(n), forward_(forward) {}

  int64_t Size() const { return n_; }

  int32_t Index(int64_t t) const {
    int64_t i = forward_ ? start_ + t : start_ - t;
    if (i >= n_) i -= n_;
    if (i < 0) i += n_;
    return static_cast<int32_t>(i);
  }

  // The first position at or after `from` whose record's key is marked, or Size().
  int64_t FindMarked(int64_t from, const KeyTable& table) const {
    const CaptureRecord* ring = capture::Ring();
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

// One direction's matcher of a character search.
struct Matcher {
  int k = 0;             // next pattern entry to test
  int32_t anchor = -1;   // where the partial match began (forward) or ends (backward)
  int64_t anchorT = -1;  // the scan position of `anchor`
  int64_t pausedUntil = -1;
};

bool CharacterSearch(SearchCriteria& c, const Store& store, int32_t start, bool forward) {
  const int n = c.patternLength;
  if (n <= 0 || n > kMaxPatternLength) return false;
  const ScanOrder order(start, store.ValidCount(), forward);
  const int64_t size = order.Size();
  // In an unwrapped store the scan passes from `last` to 0 (forward) or from
  // 0 to `last` (backward) at this position; partial matches do not survive it.
  int64_t wrapT = -1;
  if (!store.info.wrapped) wrapT = forward ? size - start : static_cast<int64_t>(start) + 1;

  const int firstEntry = forward ? 0 : n - 1;
  const KeyTable candidates = CellTable(c, c.pattern[firstEntry]);
  Matcher sd, rd;
  sd.k = rd.k = firstEntry;
  auto idle = [&](const Matcher& m) { return m.anchor < 0 && m.pausedUntil < 0; };
  auto abandon = [&](Matcher& m) {
    m.k = firstEntry;
    m.anchor = -1;
  };
  const CaptureRecord* ring = capture::Ring();

  for (int64_t t = 0; t < size; ++t) {
    if (idle(sd) && idle(rd)) {
      // Nothing in progress: only a record matching the first entry matters.
      t = order.FindMarked(t, candidates);
      if (t >= size) break;
    }
    const int32_t i = order.Index(t);
    const uint32_t code = ring[i].code;
    const uint32_t kind = capture::KindOf(code);
    if (sd.pausedUntil == t) sd.pausedUntil = -1;
    if (rd.pausedUntil == t) rd.pausedUntil = -1;

    Matcher* self = nullptr;
    Matcher* other = nullptr;
    if (kind == capture::kKindSdData || kind == capture::kKindSdError) {
      self = &sd;
      other = &rd;
    } else if (kind == capture::kKindRdData || kind == capture::kKindRdError) {
      self = &rd;
      other = &sd;
    }
    if (self != nullptr && self->pausedUntil < 0) {
      const bool isError = kind == capture::kKindSdError || kind == capture::kKindRdError;
      const auto byte = static_cast<uint8_t>(code >> 16);
      if (CellMatches(c, c.pattern[self->k], isError, byte)) {
        if (self->k == firstEntry) {
          self->anchor = i;
          self->anchorT = t;
        }
        const bool complete = forward ? ++self->k == n : self->k-- == 0;
        if (complete) {
          const bool isSd = self == &sd;
          c.hitStart = forward ? self->anchor : i;
          c.hitEnd = forward ? i : self->anchor;
          c.hitKind = isSd ? kHitSd : kHitRd;
          (isSd ? (forward ? c.sdMatchStart : c.sdMatchEnd)
                : (forward ? c.rdMatchStart : c.rdMatchEnd)) = self->anchor;
          return true;
        }
      } else if (self->anchor >= 0) {
        // Start over one record after where the failed match began; the other
        // direction waits until the scan is back here, so it sees each of its
        // records once.
        other->pausedUntil = std::max(other->pausedUntil, t);
        t = self->anchorT;
        abandon(*self);
      } else {
        self->k = firstEntry;
      }
    }
    if (t + 1 == wrapT) {
      abandon(sd);
      abandon(rd);
    }
  }
  return false;
}

// The first marked record in scan order that `accept` takes.
template <typename Accept>
int32_t FindItem(const Store& store, int32_t start, bool forward, const KeyTable& table,
                 Accept&& accept) {
  const ScanOrder order(start, store.ValidCount(), forward);
  for (int64_t t = order.FindMarked(0, table); t < order.Size();
       t = order.FindMarked(t + 1, table)) {
    int32_t i = order.Index(t);
    if (accept(i)) return i;
  }
  return -1;
}

KeyTable KindTable(uint32_t kind) {
  KeyTable t{};
  for (uint32_t b = 0; b < 256; ++b) t[KeyFor(kind, b)] = 1;
  return t;
}

int32_t Advance(int32_t i, int steps) {
  for (int s = 0; s < steps; ++s) i = capture::NextIndex(i);
  return i;
}

// A group whose continuations are not all there is taken as a hit.
bool ContinuationsMissing(int32_t head, uint32_t contKind, int count) {
  for (int s = 1; s <= count; ++s) {
    if (capture::Kind(Advance(head, s)) != contKind) return true;
  }
  return false;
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

int64_t IdleLength(int32_t head) {
  capture::IdleValue v = capture::DecodeIdle(head);
  static constexpr int64_t kScale[] = {0, 10, 100, 1000, 1};
  return v.unit >= 1 && v.unit <= 4 ? static_cast<int64_t>(v.value) * kScale[v.unit] : 0;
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
      return CharacterSearch(c, store, start, forward);
    case kError: {
      KeyTable table{};
      for (uint32_t code = 0; code <= 4; ++code) {
        bool wanted = (c.errorKinds & ErrorKindBit(code)) != 0;
        table[KeyFor(capture::kKindSdError, code)] = wanted;
        table[KeyFor(capture::kKindRdError, code)] = wanted;
      }
      int32_t hit = FindItem(store, start, forward, table, [](int32_t) { return true; });
      if (hit < 0) return false;
      c.hitStart = c.hitEnd = hit;
      c.hitKind = kHitError;
      return true;
    }
    case kIdle: {
      int32_t hit =
          FindItem(store, start, forward, KindTable(capture::kKindIdleHead), [&](int32_t head) {
            if (ContinuationsMissing(head, capture::kKindIdleCont, 2)) return true;
            int64_t length = IdleLength(head);
            return (c.idleLow <= 0 || length >= c.idleLow) &&
                   (c.idleHigh <= 0 || length <= c.idleHigh);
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
      int32_t hit =
          FindItem(store, start, forward, KindTable(capture::kKindStampHead), [&](int32_t head) {
            if (ContinuationsMissing(head, capture::kKindStampCont, 3)) return true;
            uint32_t d = 0, t = 0;
            capture::DecodeStamp(head, d, t);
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
