// The decoder's SSE2 loops, which every x86-64 processor has.
#include "link/DecodeKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace lmr::link {
namespace {

template <bool kStream>
inline void Put(unsigned char* dst, __m128i v) {
  if constexpr (kStream)
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst), v);
  else
    _mm_store_si128(reinterpret_cast<__m128i*>(dst), v);
}

// Each 16-bit lane byte-swapped.
inline __m128i Swap16(__m128i x) {
  return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
}

// Four items (16 bytes) per step: byte-swapped codes interleaved with the
// address vector, two 16-byte stores. `dst` is 16-byte aligned.
template <bool kStream>
void StoreWideVector(const uint8_t* __restrict p, unsigned char* __restrict dst, std::size_t steps,
                     uint32_t address) {
  const __m128i four = _mm_set1_epi32(4);
  __m128i addr = _mm_setr_epi32(static_cast<int>(address), static_cast<int>(address + 1),
                                static_cast<int>(address + 2), static_cast<int>(address + 3));
  for (std::size_t s = 0; s < steps; ++s, p += 16, dst += 32) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Swap the bytes of each half, then the halves of each 32-bit item.
    __m128i code = Swap16(x);
    code = _mm_shufflehi_epi16(_mm_shufflelo_epi16(code, 0xB1), 0xB1);
    Put<kStream>(dst, _mm_unpacklo_epi32(code, addr));
    Put<kStream>(dst + 16, _mm_unpackhi_epi32(code, addr));
    addr = _mm_add_epi32(addr, four);
  }
}

// Eight items (16 bytes) per step: the swapped item in the high half of the
// code, the low half zero; four 16-byte stores.
template <bool kStream>
void StoreNarrowVector(const uint8_t* __restrict p, unsigned char* __restrict dst,
                       std::size_t steps, uint32_t address) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i four = _mm_set1_epi32(4);
  __m128i addr = _mm_setr_epi32(static_cast<int>(address), static_cast<int>(address + 1),
                                static_cast<int>(address + 2), static_cast<int>(address + 3));
  for (std::size_t s = 0; s < steps; ++s, p += 16, dst += 64) {
    const __m128i items = Swap16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    const __m128i low = _mm_unpacklo_epi16(zero, items);
    const __m128i high = _mm_unpackhi_epi16(zero, items);
    const __m128i addr2 = _mm_add_epi32(addr, four);
    Put<kStream>(dst, _mm_unpacklo_epi32(low, addr));
    Put<kStream>(dst + 16, _mm_unpackhi_epi32(low, addr));
    Put<kStream>(dst + 32, _mm_unpacklo_epi32(high, addr2));
    Put<kStream>(dst + 48, _mm_unpackhi_epi32(high, addr2));
    addr = _mm_add_epi32(addr2, four);
  }
}

}  // namespace

void StoreRunSse2(RecordRun& run, bool stream) {
  // One record first when the run starts between two 16-byte lines.
  if (run.n > 0 && (reinterpret_cast<std::uintptr_t>(run.dst) & 15) != 0) run.Single(1);
  const std::size_t perStep = run.width == 4 ? 4 : 8;
  const std::size_t steps = run.n / perStep;
  if (run.width == 4)
    (stream ? StoreWideVector<true> : StoreWideVector<false>)(run.p, run.dst, steps, run.address);
  else
    (stream ? StoreNarrowVector<true> : StoreNarrowVector<false>)(run.p, run.dst, steps,
                                                                   run.address);
  run.Advance(steps * perStep);
  // Streamed records reach memory before anything this thread does next is
  // seen by others (the view, an automatic save reading the ring).
  if (stream) _mm_sfence();
}

uint64_t SumBytesSse2(const uint8_t* p, std::size_t n, std::size_t& i) {
  // Sixteen bytes per step into two 64-bit lanes, with two accumulators so
  // consecutive steps do not wait on each other.
  const __m128i zero = _mm_setzero_si128();
  __m128i acc0 = zero, acc1 = zero;
  for (; n - i >= 32; i += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
    acc0 = _mm_add_epi64(acc0, _mm_sad_epu8(a, zero));
    acc1 = _mm_add_epi64(acc1, _mm_sad_epu8(b, zero));
  }
  if (n - i >= 16) {
    acc0 = _mm_add_epi64(
        acc0, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), zero));
    i += 16;
  }
  const __m128i acc = _mm_add_epi64(acc0, acc1);
  return static_cast<uint64_t>(_mm_cvtsi128_si64(acc)) +
         static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
}

}  // namespace lmr::link

#endif
