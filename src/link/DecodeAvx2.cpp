// The decoder's AVX2 loops: one byte shuffle builds two records' codes in
// place (the address bytes left zero), the address vector is added in, and a
// 32-byte store writes four records, half the stores of the SSE2 loops;
// MODBUS items go eight at a time, their mark items gathered into a list
// that the group marker applies.
#include "link/DecodeKernels.h"

#if defined(LMR_DECODER_AVX2)
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "capture/CaptureStore.h"
#include "link/DataBlock.h"
#include "link/DecodeGroups.h"

namespace lmr::link {
namespace {

using capture::CaptureInfo;
using capture::CaptureRecord;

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

// The lanes of the items that are not marks, in order, for each 8-bit mask
// of mark items.
struct CompactTable {
  alignas(32) std::array<std::array<int32_t, 8>, 256> lanes{};
  std::array<uint8_t, 256> reversed{};  // the mask's eight bits in reverse order
};

constexpr CompactTable MakeCompactTable() {
  CompactTable t{};
  for (int m = 0; m < 256; ++m) {
    int n = 0;
    for (int lane = 0; lane < 8; ++lane)
      if (!(m >> lane & 1)) t.lanes[m][n++] = lane;
    for (; n < 8; ++n) t.lanes[m][n] = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (m >> bit & 1) t.reversed[m] = static_cast<uint8_t>(t.reversed[m] | 0x80 >> bit);
  }
  return t;
}

constexpr CompactTable kCompact = MakeCompactTable();

// The place of each 64-bit lane's lowest set bit, 64 for a lane of none. AVX2
// counts no bits in vectors: the lowest bit alone is a power of two, whose
// float (of whichever 32-bit half holds it) has the place in its exponent.
__attribute__((target("avx2"), always_inline)) inline __m256i LowestBitPlaces(__m256i w) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i bit = _mm256_and_si256(w, _mm256_sub_epi64(zero, w));
  const __m256i exponent = _mm256_and_si256(
      _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(bit)), 23), _mm256_set1_epi32(0xFF));
  // 2^31 converts to -2^31: the sign is masked off and the exponent is right.
  const __m256i low = _mm256_and_si256(exponent, _mm256_set1_epi64x(0xFFFFFFFF));
  const __m256i high = _mm256_srli_epi64(exponent, 32);
  const __m256i fromHigh = _mm256_blendv_epi8(_mm256_set1_epi64x(64),
                                              _mm256_sub_epi64(high, _mm256_set1_epi64x(127 - 32)),
                                              _mm256_cmpgt_epi64(high, zero));
  return _mm256_blendv_epi8(fromHigh, _mm256_sub_epi64(low, _mm256_set1_epi64x(127)),
                            _mm256_cmpgt_epi64(low, zero));
}

// The records of four marks at a time found with AVX2; see `ChunkTargets`.
// Kept out of the group loop's function, as the marker's own rule.
__attribute__((target("avx2,popcnt,bmi,bmi2"), noinline)) void MarkChunkAvx2(GroupMarker& m,
                                                                             ChunkTargets& t) {
  if (m.Remembering()) {
    m.MarkChunk(3);
    return;
  }
  const __m256i lanes = _mm256_setr_epi64x(0, 1, 2, 3);
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i placeBits = _mm256_set1_epi64x(kEventPlaces);
  const __m256i skip = _mm256_set1_epi64x(static_cast<int64_t>(m.skipNewest));
  const __m256i named = _mm256_set1_epi64x(0xEE), all = _mm256_set1_epi64x(64);
  const __m256i good = _mm256_set1_epi64x(kModbusGoodFrame);
  const __m256i last = _mm256_set1_epi64x(m.first - 1);
  const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  const long long* words = m.WindowWords();
  const uint32_t batched = m.count & ~3u;
  for (uint32_t k = 0; k < batched; k += 4) {
    const __m256i e = _mm256_cvtepu32_epi64(
        _mm_load_si128(reinterpret_cast<const __m128i*>(m.events.data() + k)));
    const __m256i place = _mm256_and_si256(_mm256_srli_epi64(e, kEventPlace), placeBits);
    const __m256i before = _mm256_sub_epi64(place, _mm256_add_epi64(lanes, _mm256_set1_epi64x(k)));
    const __m256i group = _mm256_srli_epi64(place, 3);
    const __m256i dir = _mm256_and_si256(_mm256_srli_epi64(e, 4), one);
    const __m256i window =
        _mm256_i64gather_epi64(words, _mm256_add_epi64(_mm256_slli_epi64(group, 1), dir), 8);
    const __m256i end = _mm256_srli_epi64(e, kEventEnd);
    // As the marker's rule: the window without the group's records after the
    // mark, h0 dropped for RTU, the two lowest bits' places (64 when absent).
    __m256i w = _mm256_srlv_epi64(window, _mm256_sub_epi64(end, before));
    w = _mm256_and_si256(w, _mm256_sub_epi64(w, skip));
    const __m256i newest = LowestBitPlaces(w);
    const __m256i second = LowestBitPlaces(_mm256_and_si256(w, _mm256_sub_epi64(w, one)));
    const __m256i previous = _mm256_add_epi64(before, last);  // the record before the mark
    _mm_store_si128(reinterpret_cast<__m128i*>(t.older.data() + k),
                    _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
                        _mm256_sub_epi64(previous, second), lowHalves)));
    _mm_store_si128(reinterpret_cast<__m128i*>(t.newer.data() + k),
                    _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
                        _mm256_sub_epi64(previous, newest), lowHalves)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(t.bits.data() + k),
                       _mm256_slli_epi64(_mm256_or_si256(good, _mm256_and_si256(e, one)), 25));
    const __m256i slow = _mm256_or_si256(
        _mm256_cmpeq_epi64(second, all),
        _mm256_xor_si256(_mm256_cmpeq_epi64(_mm256_and_si256(e, named), _mm256_setzero_si256()),
                         _mm256_set1_epi64x(-1)));
    t.slow[k / 4] = static_cast<uint8_t>(_mm256_movemask_pd(_mm256_castsi256_pd(slow)));
  }
  ApplyTargets<4>(m, t, batched, 3);
}

// MODBUS items eight at a time: the items that are not marks are moved
// together with one lane permutation and stored as records with two 32-byte
// stores (a group with marks writes a few records' worth past its last
// record; the next group overwrites them), and the mark items are moved
// together into the chunk's list of marks. Returns the items done (a multiple
// of eight); the caller decodes the rest one by one. The ring must hold the
// block and `kGroupSlack` records more without wrapping, and the address
// counter must not wrap within the block. The bytes of the items done are
// added to `itemSum` (for the block's checksum).
__attribute__((target("avx2,popcnt,bmi,bmi2"))) std::size_t AppendModbusGroups(
    CaptureInfo& info, const uint8_t* p, std::size_t count, uint32_t& address, ModbusMarks& marks,
    uint64_t& itemSum) {
  GroupMarker marker(info, marks);
  ChunkTargets targets;
  __m256i sum = _mm256_setzero_si256();
  CaptureRecord* ring = marker.ring;
  GroupMarker::Cursor at{info.last + 1, address};
  const __m256i nibble = _mm256_set1_epi32(0xF0), nine = _mm256_set1_epi32(0x90);
  const __m256i sdKind = _mm256_set1_epi32(0x10), rdKind = _mm256_set1_epi32(0x20);
  const __m256i secondByte = _mm256_set1_epi32(0xFF);
  const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,  //
                                        3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  const __m256i laneAddress =
      _mm256_setr_epi64x(0, int64_t{1} << 32, int64_t{2} << 32, int64_t{3} << 32);
  const __m256i fourAddresses = _mm256_set1_epi64x(int64_t{4} << 32);
  const __m256i eightPlaces = _mm256_set1_epi32(8 << kEventPlace);
  const std::size_t groupsEnd = count & ~std::size_t{7};
  std::size_t i = 0;
  while (i < groupsEnd) {
    const std::size_t chunkEnd = std::min(groupsEnd, i + kChunkItems);
    at.StartChunk();
    __m256i places = _mm256_slli_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), kEventPlace);
    for (std::size_t g = 0; i < chunkEnd; i += 8, p += 32, ++g) {
      const __m256i items = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      sum = _mm256_add_epi64(sum, _mm256_sad_epu8(items, _mm256_setzero_si256()));
      const auto markMask = static_cast<uint32_t>(_mm256_movemask_ps(
          _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(items, nibble), nine))));
      const __m256i data = _mm256_permutevar8x32_epi32(
          items,
          _mm256_load_si256(reinterpret_cast<const __m256i*>(kCompact.lanes[markMask].data())));
      const auto n = static_cast<uint32_t>(8 - __builtin_popcount(markMask));
      // Records: the byte-swapped code in the low half, the address above.
      const __m256i codes = _mm256_shuffle_epi8(data, swap);
      const __m256i addr = _mm256_add_epi64(
          _mm256_set1_epi64x(static_cast<int64_t>(uint64_t{at.address} << 32)), laneAddress);
      auto* dst = reinterpret_cast<__m256i*>(ring + at.next);
      _mm256_storeu_si256(
          dst, _mm256_or_si256(_mm256_cvtepu32_epi64(_mm256_castsi256_si128(codes)), addr));
      _mm256_storeu_si256(dst + 1,
                          _mm256_or_si256(_mm256_cvtepu32_epi64(_mm256_extracti128_si256(codes, 1)),
                                          _mm256_add_epi64(addr, fourAddresses)));
      // The ring's lines a few groups on (see `kPrefetchBytes`).
      __builtin_prefetch(reinterpret_cast<const char*>(dst) + kPrefetchBytes, 1);
      // The mark items, moved together, into the list.
      const __m256i events = _mm256_or_si256(
          _mm256_or_si256(places, _mm256_set1_epi32((at.next - at.first + static_cast<int32_t>(n))
                                                    << kEventEnd)),
          _mm256_and_si256(_mm256_srli_epi32(items, 8), secondByte));
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(marker.events.data() + at.count),
          _mm256_permutevar8x32_epi32(events, _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                                  kCompact.lanes[~markMask & 0xFF].data()))));
      places = _mm256_add_epi32(places, eightPlaces);
      // Which of the group's records are SD and RD data, the last record at
      // bit 0 (lanes past the group's records are shifted off).
      const __m256i kinds = _mm256_and_si256(data, nibble);
      const uint64_t sdBits = uint64_t{kCompact.reversed[static_cast<uint32_t>(_mm256_movemask_ps(
                                  _mm256_castsi256_ps(_mm256_cmpeq_epi32(kinds, sdKind))))]} >>
                              (8 - n);
      const uint64_t rdBits = uint64_t{kCompact.reversed[static_cast<uint32_t>(_mm256_movemask_ps(
                                  _mm256_castsi256_ps(_mm256_cmpeq_epi32(kinds, rdKind))))]} >>
                              (8 - n);
      marker.Group(at, g, 8, n, sdBits, rdBits);
    }
    marker.EndChunk(at);
    MarkChunkAvx2(marker, targets);
  }
  address = at.address;
  marker.Finish(info, at.next);
  alignas(32) uint64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sum);
  itemSum += lanes[0] + lanes[1] + lanes[2] + lanes[3];
  return groupsEnd;
}

// The number of mark items (high nibble 9) among `count` items; their bytes
// are added to `itemSum`.
__attribute__((target("avx2,popcnt"))) std::size_t CountModbusMarks(const uint8_t* p,
                                                                    std::size_t count,
                                                                    uint64_t& itemSum) {
  const __m256i nibble = _mm256_set1_epi32(0xF0), nine = _mm256_set1_epi32(0x90);
  // Each lane counts its marks down from zero (a hit is all ones).
  __m256i sum = _mm256_setzero_si256(), hits = _mm256_setzero_si256();
  std::size_t marks = 0, i = 0;
  for (; i + 8 <= count; i += 8, p += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    sum = _mm256_add_epi64(sum, _mm256_sad_epu8(v, _mm256_setzero_si256()));
    hits = _mm256_add_epi32(hits, _mm256_cmpeq_epi32(_mm256_and_si256(v, nibble), nine));
  }
  alignas(32) uint64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sum);
  itemSum += lanes[0] + lanes[1] + lanes[2] + lanes[3];
  alignas(32) int32_t counts[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(counts), hits);
  for (const int32_t c : counts) marks += static_cast<std::size_t>(-c);
  for (; i < count; ++i, p += 4) {
    marks += (p[0] >> 4) == 9;
    itemSum += uint32_t{p[0]} + p[1] + p[2] + p[3];
  }
  return marks;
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

std::size_t AppendModbusGroupsAvx2(CaptureInfo& info, const uint8_t* p, std::size_t count,
                                   uint32_t& address, ModbusMarks& marks, uint64_t& itemSum) {
  return AppendModbusGroups(info, p, count, address, marks, itemSum);
}

std::size_t CountModbusMarksAvx2(const uint8_t* p, std::size_t count, uint64_t& itemSum) {
  return CountModbusMarks(p, count, itemSum);
}

}  // namespace lmr::link

#endif
