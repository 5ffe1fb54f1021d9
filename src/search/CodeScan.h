// The searches' record filter: the records of a stretch of the store whose
// code, under a bit mask, equals one of two values, found 32 records at a time.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "capture/CaptureStore.h"

namespace lmr::search {

// Passes a record whose `code & mask` is `first` or `second`.
struct CodeFilter {
  uint32_t mask = 0;
  uint32_t first = 0;
  uint32_t second = 0;
  bool operator()(uint32_t code) const {
    const uint32_t x = code & mask;
    return x == first || x == second;
  }
};

// Records a search looks at in one go: the filter runs over a chunk of the
// store and the records it passes are then examined one after another, so
// the loop over the store never waits on an examination.
inline constexpr int32_t kScanChunk = 2048;
using ChunkHits = std::array<uint16_t, kScanChunk + 8>;

// Calls visit(chunkLow, chunkHigh) for the chunks of the indexes [lo, hi) in
// scan order, rising or falling, until a call returns true; returns whether
// one did.
template <typename Visit>
bool ForEachChunk(int32_t lo, int32_t hi, bool rising, Visit&& visit) {
  for (int32_t k = 0; lo + k * kScanChunk < hi; ++k) {
    const int32_t low = rising ? lo + k * kScanChunk : std::max(lo, hi - (k + 1) * kScanChunk);
    const int32_t high = rising ? std::min(hi, low + kScanChunk) : hi - k * kScanChunk;
    if (visit(low, high)) return true;
  }
  return false;
}

// The offsets from `lo` of the records in [lo, hi) that `filter` passes,
// ascending, into `out`; returns their number. hi - lo is at most kScanChunk.
int CollectPassing(const capture::CaptureRecord* ring, int32_t lo, int32_t hi,
                   const CodeFilter& filter, ChunkHits& out);

}  // namespace lmr::search
