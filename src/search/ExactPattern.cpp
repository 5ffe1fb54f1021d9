// The character search for exact patterns. Every match has exactly one record
// for each pattern entry, so every match is found by looking at the records
// that match one chosen entry (the anchor) and checking the direction's
// records on either side of each. The anchor is the entry whose check costs
// least over a sample of the capture: in terminal traffic full of line ends
// a "0D" whose record before is not "0A" fails on the first record looked at.
// Candidates are filtered a chunk at a time, and the match that ends first in
// scan order wins, as with a matcher that follows the scan record by record.
#include "search/ExactPattern.h"

#include <algorithm>

#include "search/CodeScan.h"

namespace lmr::search {
namespace {

using capture::CaptureInfo;
using capture::CaptureRecord;

// The kind nibble and the byte of a record word.
constexpr uint32_t kKeyMask = 0xF0FF0000u;

// The direction whose records a record word belongs to: 0 SD, 1 RD, -1 neither.
inline int StreamOf(uint32_t code) {
  switch (capture::KindOf(code)) {
    case capture::kKindSdData:
    case capture::kKindSdError:
      return 0;
    case capture::kKindRdData:
    case capture::kKindRdError:
      return 1;
    default:
      return -1;
  }
}

// Scan positions t = 0 .. n-1 stand for the record indexes from `start` on in
// scan order: forward start .. n-1, then 0 .. start-1; backward start .. 0,
// then n-1 .. start+1. Pattern entries are numbered in matching order (last
// to first going backward), so a match is one direction's records at rising
// positions whatever the direction of the search.
class ExactSearch {
 public:
  struct Match {
    int64_t first = -1;  // position of entry 0
    int64_t last = -1;   // position of the final entry
    int stream = 0;
  };

  ExactSearch(const SearchCriteria& c, const CaptureInfo& info, int32_t start, bool forward)
      : ring_(info.ring.Records()),
        n_(info.wrapped ? capture::kCaptureCapacity : info.last + 1),
        start_(start),
        split_(forward ? n_ - start : int64_t{start} + 1),
        forward_(forward),
        wrapped_(info.wrapped),
        length_(c.patternLength) {
    for (int k = 0; k < length_; ++k) {
      const settings::DataCell& cell = c.pattern[forward ? k : length_ - 1 - k];
      const bool error = cell.code == kErrorMark;
      const uint32_t byte = uint32_t{cell.operand} << 16;
      keys_[0][k] = (error ? capture::kKindSdError : capture::kKindSdData) << 28 | byte;
      keys_[1][k] = (error ? capture::kKindRdError : capture::kKindRdData) << 28 | byte;
    }
  }

  int32_t Index(int64_t t) const {
    int64_t i = forward_ ? start_ + t : start_ - t;
    if (i >= n_) i -= n_;
    if (i < 0) i += n_;
    return static_cast<int32_t>(i);
  }

  Match Run() const {
    const int anchor = ChooseAnchor();
    const CodeFilter filter{kKeyMask, keys_[0][anchor], keys_[1][anchor]};
    Match best;
    ChunkHits hits;
    // Positions [0, split) and [split, n) are each one rising or falling run of indexes.
    for (int run = 0; run < 2; ++run) {
      const int64_t runLow = run == 0 ? 0 : split_, runHigh = run == 0 ? split_ : n_;
      if (runLow >= runHigh) continue;
      // A store that has not wrapped ends its matches where the run ends.
      const int64_t from = wrapped_ ? 0 : runLow, to = wrapped_ ? n_ : runHigh;
      const int32_t a = Index(runLow), b = Index(runHigh - 1);
      const int32_t lo = std::min(a, b), hi = std::max(a, b) + 1;
      const bool done = ForEachChunk(lo, hi, forward_, [&](int32_t low, int32_t high) {
        // Every later candidate ends beyond the match in hand.
        if (best.last >= 0 && best.last < Position(forward_ ? low : high - 1)) return true;
        const int count = CollectPassing(ring_, low, high, filter, hits);
        for (int h = 0; h < count; ++h) {
          const int32_t i = low + hits[static_cast<size_t>(h)];
          const int stream = (ring_[i].code & kKeyMask) == keys_[0][anchor] ? 0 : 1;
          int64_t steps = 0;
          const Match m = Verify(anchor, Position(i), stream, from, to, steps);
          if (m.last >= 0 && (best.last < 0 || m.last < best.last)) best = m;
        }
        return false;
      });
      if (done) break;
    }
    return best;
  }

 private:
  int64_t Position(int32_t i) const {
    if (forward_) return i >= start_ ? i - start_ : i + n_ - start_;
    return i <= start_ ? start_ - i : start_ + n_ - i;
  }
  uint32_t At(int64_t t) const { return ring_[Index(t)].code; }
  bool Matches(int k, int stream, uint32_t code) const {
    return (code & kKeyMask) == keys_[static_cast<size_t>(stream)][static_cast<size_t>(k)];
  }

  // The match whose entry `anchor` is the record at position p of `stream`,
  // within positions [low, high), or a Match with last -1. `steps` counts the
  // records looked at.
  Match Verify(int anchor, int64_t p, int stream, int64_t low, int64_t high, int64_t& steps) const {
    Match m;
    int64_t t = p;
    for (int k = anchor - 1; k >= 0; --k) {
      uint32_t code;
      do {
        if (--t < low) return m;
        code = At(t);
        ++steps;
      } while (StreamOf(code) != stream);
      if (!Matches(k, stream, code)) return m;
    }
    const int64_t first = t;
    t = p;
    for (int k = anchor + 1; k < length_; ++k) {
      uint32_t code;
      do {
        if (++t >= high) return m;
        code = At(t);
        ++steps;
      } while (StreamOf(code) != stream);
      if (!Matches(k, stream, code)) return m;
    }
    return {first, t, stream};
  }

  // The entry whose candidates cost least to check over windows spread
  // across the capture (the whole of a small one): each candidate costs its
  // filtering and the records its check looks at.
  int ChooseAnchor() const {
    constexpr int64_t kWindow = 512;
    const int64_t sample = std::clamp<int64_t>(131072 / length_, 1024, 16384);
    const int64_t windows = n_ <= sample ? 1 : sample / kWindow;
    const int64_t width = n_ <= sample ? n_ : kWindow;
    int best = 0;
    int64_t bestCost = -1;
    for (int k = 0; k < length_; ++k) {
      int64_t cost = 0;
      for (int64_t w = 0; w < windows; ++w) {
        const int64_t low = w * (n_ / windows), high = low + width;
        for (int64_t t = low; t < high; ++t) {
          const uint32_t key = At(t) & kKeyMask;
          if (key != keys_[0][k] && key != keys_[1][k]) continue;
          cost += 4;
          Verify(k, t, key == keys_[0][k] ? 0 : 1, low, high, cost);
        }
      }
      if (bestCost < 0 || cost < bestCost) {
        best = k;
        bestCost = cost;
      }
    }
    return best;
  }

  const CaptureRecord* ring_;
  const int64_t n_;
  const int64_t start_;
  const int64_t split_;  // the first position of the second run of indexes
  const bool forward_;
  const bool wrapped_;
  const int length_;
  std::array<std::array<uint32_t, kMaxPatternLength>, 2> keys_{};
};

}  // namespace

bool IsExactPattern(const SearchCriteria& c) {
  if (c.patternLength <= 0 || c.patternLength > kMaxPatternLength) return false;
  return std::all_of(c.pattern.begin(), c.pattern.begin() + c.patternLength,
                     [](const settings::DataCell& cell) {
                       return cell.code == kLiteral || cell.code == kErrorMark;
                     });
}

bool FindExactPattern(SearchCriteria& c, const CaptureInfo& info, int32_t start, bool forward) {
  if (!IsExactPattern(c) || info.Empty()) return false;
  const ExactSearch search(c, info, start, forward);
  const ExactSearch::Match m = search.Run();
  if (m.last < 0) return false;
  const int32_t first = search.Index(m.first), last = search.Index(m.last);
  c.hitStart = forward ? first : last;
  c.hitEnd = forward ? last : first;
  c.hitKind = m.stream == 0 ? kHitSd : kHitRd;
  int& scratch = m.stream == 0 ? (forward ? c.sdMatchStart : c.sdMatchEnd)
                               : (forward ? c.rdMatchStart : c.rdMatchEnd);
  scratch = first;
  return true;
}

}  // namespace lmr::search
