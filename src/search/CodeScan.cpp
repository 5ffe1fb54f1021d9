// The searches' record filter. With SSE2 four record codes are compared at
// once and the offsets of the passing records are written eight at a time
// from a table, so that neither the comparison nor the writing branches on
// the records; elsewhere the same is done one record at a time.
#include "search/CodeScan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lmr::search {
namespace {

using capture::CaptureRecord;

// For each 8-bit mask, the positions of its set bits, lowest first, and their number.
struct SpreadTable {
  alignas(16) std::array<std::array<uint16_t, 8>, 256> positions{};
  std::array<uint8_t, 256> count{};
};

constexpr SpreadTable MakeSpreadTable() {
  SpreadTable t;
  for (int m = 0; m < 256; ++m) {
    int n = 0;
    for (int b = 0; b < 8; ++b) {
      if (m & (1 << b)) t.positions[m][n++] = static_cast<uint16_t>(b);
    }
    t.count[m] = static_cast<uint8_t>(n);
  }
  return t;
}

constexpr SpreadTable kSpread = MakeSpreadTable();

#if defined(__SSE2__)

struct Vectors {
  explicit Vectors(const CodeFilter& f)
      : mask(_mm_set1_epi32(static_cast<int>(f.mask))),
        first(_mm_set1_epi32(static_cast<int>(f.first))),
        second(_mm_set1_epi32(static_cast<int>(f.second))) {}
  __m128i mask, first, second;
};

// Bit k set when record k of the four at `r` passes.
inline uint32_t Mask4(const CaptureRecord* r, const Vectors& v) {
  // Each record is its code followed by its address: take every other word.
  const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)));
  const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 2)));
  const __m128i codes = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i x = _mm_and_si128(codes, v.mask);
  const __m128i hit = _mm_or_si128(_mm_cmpeq_epi32(x, v.first), _mm_cmpeq_epi32(x, v.second));
  return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(hit)));
}

inline uint32_t Mask32(const CaptureRecord* r, const Vectors& v) {
  uint32_t m = 0;
  for (int k = 0; k < 8; ++k) m |= Mask4(r + 4 * k, v) << (4 * k);
  return m;
}

// Appends the offsets base + b for the set bits b of `bits` (eight writes
// whatever the bits; `out` has room for them).
inline int Spread(uint32_t bits, int base, uint16_t* out, int count) {
  const __m128i pos =
      _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread.positions[bits].data()));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count),
                   _mm_add_epi16(pos, _mm_set1_epi16(static_cast<int16_t>(base))));
  return count + kSpread.count[bits];
}

#else

struct Vectors {
  explicit Vectors(const CodeFilter& f) : filter(f) {}
  CodeFilter filter;
};

inline uint32_t Mask32(const CaptureRecord* r, const Vectors& v) {
  uint32_t m = 0;
  for (int k = 0; k < 32; ++k) m |= uint32_t{v.filter(r[k].code)} << k;
  return m;
}

inline int Spread(uint32_t bits, int base, uint16_t* out, int count) {
  for (int k = 0; k < kSpread.count[bits]; ++k)
    out[count + k] = static_cast<uint16_t>(base + kSpread.positions[bits][k]);
  return count + kSpread.count[bits];
}

#endif

}  // namespace

int CollectPassing(const CaptureRecord* ring, int32_t lo, int32_t hi, const CodeFilter& filter,
                   ChunkHits& out) {
  const Vectors v(filter);
  int count = 0;
  int32_t i = lo;
  for (; hi - i >= 32; i += 32) {
    const uint32_t m = Mask32(ring + i, v);
    if (m == 0) continue;
    const int base = i - lo;
    for (int b = 0; b < 4; ++b)
      count = Spread((m >> (8 * b)) & 0xFF, base + 8 * b, out.data(), count);
  }
  for (; i < hi; ++i) {
    out[static_cast<size_t>(count)] = static_cast<uint16_t>(i - lo);
    count += filter(ring[i].code) ? 1 : 0;
  }
  return count;
}

}  // namespace lmr::search
