// The decoder's AVX-512 loop for MODBUS items, sixteen at a time: the
// processor moves the items that are not marks, and the mark items, together
// itself, gives the masks directly and counts the bits that find the records
// a mark names. Plain records and byte sums use the AVX2 loops.
#include "link/DecodeKernels.h"

#if defined(LMR_DECODER_AVX2)
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "capture/CaptureStore.h"
#include "link/DataBlock.h"
#include "link/DecodeGroups.h"

namespace lmr::link {
namespace {

using capture::CaptureInfo;
using capture::CaptureRecord;

// GCC 12 warns about the "undefined" vectors inside its own AVX-512 headers.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The records of eight marks at a time found with AVX-512 (and its
// population count); see `ChunkTargets`.
__attribute__((
    target("avx512f,avx512bw,avx512vl,avx512dq,avx512vpopcntdq,avx2,popcnt,bmi,bmi2"))) void
MarkChunk512(GroupMarker& m, ChunkTargets& t) {
  if (m.Remembering()) {
    m.MarkChunk(4);
    return;
  }
  const __m512i lanes = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
  const __m512i one = _mm512_set1_epi64(1);
  const __m512i placeBits = _mm512_set1_epi64(kEventPlaces);
  const __m512i skip = _mm512_set1_epi64(static_cast<int64_t>(m.skipNewest));
  const __m512i named = _mm512_set1_epi64(0xEE), all = _mm512_set1_epi64(64);
  const __m512i good = _mm512_set1_epi64(kModbusGoodFrame);
  const __m512i last = _mm512_set1_epi64(m.first - 1);
  const long long* words = m.WindowWords();
  const uint32_t batched = m.count & ~7u;
  for (uint32_t k = 0; k < batched; k += 8) {
    const __m512i e = _mm512_cvtepu32_epi64(
        _mm256_load_si256(reinterpret_cast<const __m256i*>(m.events.data() + k)));
    const __m512i place = _mm512_and_si512(_mm512_srli_epi64(e, kEventPlace), placeBits);
    const __m512i before = _mm512_sub_epi64(place, _mm512_add_epi64(lanes, _mm512_set1_epi64(k)));
    const __m512i group = _mm512_srli_epi64(place, 4);
    const __m512i dir = _mm512_and_si512(_mm512_srli_epi64(e, 4), one);
    const __m512i window =
        _mm512_i64gather_epi64(_mm512_add_epi64(_mm512_slli_epi64(group, 1), dir), words, 8);
    const __m512i end = _mm512_srli_epi64(e, kEventEnd);
    // As the marker's rule: the window without the group's records after the
    // mark, h0 dropped for RTU, the two lowest bits' places (64 when absent).
    __m512i w = _mm512_srlv_epi64(window, _mm512_sub_epi64(end, before));
    w = _mm512_and_si512(w, _mm512_sub_epi64(w, skip));
    const __m512i newest = _mm512_popcnt_epi64(_mm512_andnot_si512(w, _mm512_sub_epi64(w, one)));
    const __m512i rest = _mm512_and_si512(w, _mm512_sub_epi64(w, one));
    const __m512i second =
        _mm512_popcnt_epi64(_mm512_andnot_si512(rest, _mm512_sub_epi64(rest, one)));
    const __m512i previous = _mm512_add_epi64(before, last);  // the record before the mark
    _mm256_store_si256(reinterpret_cast<__m256i*>(t.older.data() + k),
                       _mm512_cvtepi64_epi32(_mm512_sub_epi64(previous, second)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(t.newer.data() + k),
                       _mm512_cvtepi64_epi32(_mm512_sub_epi64(previous, newest)));
    _mm512_store_si512(t.bits.data() + k,
                       _mm512_slli_epi64(_mm512_or_si512(good, _mm512_and_si512(e, one)), 25));
    t.slow[k / 8] = static_cast<uint8_t>(_cvtmask8_u32(
        _kor_mask8(_mm512_cmpeq_epi64_mask(second, all), _mm512_test_epi64_mask(e, named))));
  }
  ApplyTargets<8>(m, t, batched, 4);
}

// MODBUS items sixteen at a time, as the AVX2 loop takes eight: the
// processor moves the items that are not marks, and the mark items, together
// itself and gives the masks directly. Returns the items done (a multiple of
// sixteen); the rest go one by one.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx2,popcnt,bmi,bmi2,prfchw")))
std::size_t
AppendModbusGroups(CaptureInfo& info, const uint8_t* p, std::size_t count, uint32_t& address,
                   ModbusMarks& marks, uint64_t& itemSum) {
  __m512i sum = _mm512_setzero_si512();
  GroupMarker marker(info, marks);
  ChunkTargets targets;
  CaptureRecord* ring = marker.ring;
  GroupMarker::Cursor at{info.last + 1, address};
  const __m512i nibble = _mm512_set1_epi32(0xF0), nine = _mm512_set1_epi32(0x90);
  const __m512i sdKind = _mm512_set1_epi32(0x10), rdKind = _mm512_set1_epi32(0x20);
  const __m512i secondByte = _mm512_set1_epi32(0xFF);
  const __m512i swap =
      _mm512_broadcast_i32x4(_mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
  const __m512i reverse = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i laneNumbers =
      _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  // Code k, then address k (the second source's lanes are 16 on).
  const __m512i firstEight =
      _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const __m512i lastEight =
      _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  const __m512i sixteenPlaces = _mm512_set1_epi32(16 << kEventPlace);
  const std::size_t groupsEnd = count & ~std::size_t{15};
  std::size_t i = 0;
  while (i < groupsEnd) {
    const std::size_t chunkEnd = std::min(groupsEnd, i + kChunkItems);
    at.StartChunk();
    __m512i places = _mm512_slli_epi32(laneNumbers, kEventPlace);
    for (std::size_t g = 0; i < chunkEnd; i += 16, p += 64, ++g) {
      const __m512i items = _mm512_loadu_si512(p);
      sum = _mm512_add_epi64(sum, _mm512_sad_epu8(items, _mm512_setzero_si512()));
      const __mmask16 markK = _mm512_cmpeq_epi32_mask(_mm512_and_si512(items, nibble), nine);
      const __mmask16 dataK = _knot_mask16(markK);
      const __m512i data = _mm512_maskz_compress_epi32(dataK, items);
      const auto n = static_cast<uint32_t>(__builtin_popcount(_cvtmask16_u32(dataK)));
      // The records in reverse order: record k's bit is 15 - k, so after the
      // shift the group's last record is bit 0.
      const __m512i kinds = _mm512_and_si512(_mm512_permutexvar_epi32(reverse, data), nibble);
      const uint64_t sdBits =
          uint64_t{_cvtmask16_u32(_mm512_cmpeq_epi32_mask(kinds, sdKind))} >> (16 - n);
      const uint64_t rdBits =
          uint64_t{_cvtmask16_u32(_mm512_cmpeq_epi32_mask(kinds, rdKind))} >> (16 - n);
      // Records: the byte-swapped code in the low half, the address above.
      const __m512i codes = _mm512_shuffle_epi8(data, swap);
      // Each record's two words come from the codes and the addresses by one
      // two-source permutation per eight records.
      const __m512i addresses =
          _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(at.address)), laneNumbers);
      auto* dst = reinterpret_cast<unsigned char*>(ring + at.next);
      _mm512_storeu_si512(dst, _mm512_permutex2var_epi32(codes, firstEight, addresses));
      _mm512_storeu_si512(dst + 64, _mm512_permutex2var_epi32(codes, lastEight, addresses));
      // The ring's lines a few groups on are asked for now: a store to a
      // line that is not cached waits for the line to be read first.
      __builtin_prefetch(dst + kPrefetchBytes, 1);
      __builtin_prefetch(dst + kPrefetchBytes + 64, 1);
      // The mark items, moved together, into the list.
      const __m512i events = _mm512_ternarylogic_epi32(
          _mm512_srli_epi32(items, 8), secondByte,
          _mm512_or_si512(places, _mm512_set1_epi32((at.next - at.first + static_cast<int32_t>(n))
                                                    << kEventEnd)),
          0xEA);  // (a & b) | c
      _mm512_storeu_si512(marker.events.data() + at.count,
                          _mm512_maskz_compress_epi32(markK, events));
      places = _mm512_add_epi32(places, sixteenPlaces);
      marker.Group(at, g, 16, n, sdBits, rdBits);
    }
    marker.EndChunk(at);
    MarkChunk512(marker, targets);
  }
  address = at.address;
  marker.Finish(info, at.next);
  itemSum += static_cast<uint64_t>(_mm512_reduce_add_epi64(sum));
  return groupsEnd;
}
#pragma GCC diagnostic pop

}  // namespace

std::size_t AppendModbusGroupsAvx512(CaptureInfo& info, const uint8_t* p, std::size_t count,
                                     uint32_t& address, ModbusMarks& marks, uint64_t& itemSum) {
  return AppendModbusGroups(info, p, count, address, marks, itemSum);
}

}  // namespace lmr::link

#endif
