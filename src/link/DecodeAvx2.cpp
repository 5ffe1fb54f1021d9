// The decoder's AVX2 loops: one byte shuffle builds two records' codes in
// place (the address bytes left zero), the address vector is added in, and a
// 32-byte store writes four records, half the stores of the SSE2 loops.
#include "link/DecodeKernels.h"

#if defined(LMR_DECODER_AVX2)
#include <immintrin.h>

#include <algorithm>

namespace lmr::link {
namespace {

template <bool kStream>
__attribute__((target("avx2"))) inline void Put256(unsigned char* dst, __m256i v) {
  if constexpr (kStream)
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dst), v);
  else
    _mm256_store_si256(reinterpret_cast<__m256i*>(dst), v);
}

// Four items (16 bytes) per step into four records. `dst` is 32-byte aligned.
template <bool kStream>
__attribute__((target("avx2"))) void StoreWideAvx2(const uint8_t* __restrict p,
                                                   unsigned char* __restrict dst, std::size_t steps,
                                                   uint32_t address) {
  constexpr char z = -128;  // a zero byte
  const __m256i order = _mm256_setr_epi8(3, 2, 1, 0, z, z, z, z, 7, 6, 5, 4, z, z, z, z,  //
                                         11, 10, 9, 8, z, z, z, z, 15, 14, 13, 12, z, z, z, z);
  const __m256i step = _mm256_set1_epi64x(int64_t{4} << 32);
  __m256i addr = _mm256_slli_epi64(
      _mm256_setr_epi64x(address, int64_t{address} + 1, int64_t{address} + 2, int64_t{address} + 3),
      32);
  for (std::size_t s = 0; s < steps; ++s, p += 16, dst += 32) {
    const __m256i items =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    Put256<kStream>(dst, _mm256_or_si256(_mm256_shuffle_epi8(items, order), addr));
    addr = _mm256_add_epi64(addr, step);
  }
}

// Eight items (16 bytes) per step into eight records. `dst` is 32-byte aligned.
template <bool kStream>
__attribute__((target("avx2"))) void StoreNarrowAvx2(const uint8_t* __restrict p,
                                                     unsigned char* __restrict dst,
                                                     std::size_t steps, uint32_t address) {
  constexpr char z = -128;
  const __m256i first = _mm256_setr_epi8(z, z, 1, 0, z, z, z, z, z, z, 3, 2, z, z, z, z,  //
                                         z, z, 5, 4, z, z, z, z, z, z, 7, 6, z, z, z, z);
  const __m256i second = _mm256_setr_epi8(z, z, 9, 8, z, z, z, z, z, z, 11, 10, z, z, z, z,  //
                                          z, z, 13, 12, z, z, z, z, z, z, 15, 14, z, z, z, z);
  const __m256i step = _mm256_set1_epi64x(int64_t{8} << 32);
  __m256i addr = _mm256_slli_epi64(
      _mm256_setr_epi64x(address, int64_t{address} + 1, int64_t{address} + 2, int64_t{address} + 3),
      32);
  __m256i addr2 = _mm256_add_epi64(addr, _mm256_set1_epi64x(int64_t{4} << 32));
  for (std::size_t s = 0; s < steps; ++s, p += 16, dst += 64) {
    const __m256i items =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    Put256<kStream>(dst, _mm256_or_si256(_mm256_shuffle_epi8(items, first), addr));
    Put256<kStream>(dst + 32, _mm256_or_si256(_mm256_shuffle_epi8(items, second), addr2));
    addr = _mm256_add_epi64(addr, step);
    addr2 = _mm256_add_epi64(addr2, step);
  }
}

// The sum of the first bytes of `p`, 128 at a time, with four accumulators so
// that consecutive steps do not wait on each other; `i` ends at the bytes
// left over.
__attribute__((target("avx2"))) uint64_t SumWholeSteps(const uint8_t* p, std::size_t n,
                                                       std::size_t& i) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i acc[4] = {zero, zero, zero, zero};
  for (; n - i >= 128; i += 128)
    for (std::size_t k = 0; k < 4; ++k)
      acc[k] = _mm256_add_epi64(
          acc[k], _mm256_sad_epu8(
                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32 * k)), zero));
  const __m256i sum =
      _mm256_add_epi64(_mm256_add_epi64(acc[0], acc[1]), _mm256_add_epi64(acc[2], acc[3]));
  const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(half)) +
         static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
}

}  // namespace

void StoreRunAvx2(RecordRun& run, bool stream) {
  // Single records up to the next 32-byte line.
  run.Single(std::min<std::size_t>(
      run.n, ((32 - (reinterpret_cast<std::uintptr_t>(run.dst) & 31)) & 31) / 8));
  const std::size_t perStep = run.width == 4 ? 4 : 8;
  const std::size_t steps = run.n / perStep;
  if (run.width == 4)
    (stream ? StoreWideAvx2<true> : StoreWideAvx2<false>)(run.p, run.dst, steps, run.address);
  else
    (stream ? StoreNarrowAvx2<true> : StoreNarrowAvx2<false>)(run.p, run.dst, steps, run.address);
  run.Advance(steps * perStep);
  // Streamed records reach memory before anything this thread does next is
  // seen by others (the view, an automatic save reading the ring).
  if (stream) _mm_sfence();
}

uint64_t SumBytesAvx2(const uint8_t* p, std::size_t n, std::size_t& i) {
  const uint64_t total = SumWholeSteps(p, n, i);
  // What is left of a step: sixteen bytes at a time.
  return total + SumBytesSse2(p, n, i);
}

}  // namespace lmr::link

#endif
