// Data-block decoding: "BD" replies into capture records.
#include "link/DataBlock.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define LMR_DECODER_AVX2 1
#endif

#include "settings/MeasurementSettings.h"

namespace lmr::link {

using capture::CaptureInfo;
using capture::CaptureRecord;
using capture::kCaptureCapacity;

uint32_t InstrumentCapacity(int32_t model, bool wideRecords) {
  if (model == settings::kModel10A)
    return wideRecords ? capture::kInstrumentCapacity10AWide
                       : capture::kInstrumentCapacity10ANarrow;
  return wideRecords ? capture::kInstrumentCapacityWide : capture::kInstrumentCapacityNarrow;
}

int ReceptionPercent(int32_t model, bool wideRecords, int fillPercent, int32_t last) {
  int64_t expected =
      static_cast<int64_t>(InstrumentCapacity(model, wideRecords)) * fillPercent / 100;
  if (expected <= 0) return -1;
  return static_cast<int>(static_cast<int64_t>(last) * 100 / expected);
}

namespace {

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// `count` hexadecimal digits; false on any other character.
bool ParseHex(const uint8_t* p, int count, uint32_t& out) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i) {
    int d = HexDigit(p[i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  out = v;
  return true;
}

uint32_t LoadBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Periodic automatic save: once a chunk's worth of records has arrived since
// `autoSaveFrom`, that range is handed to the saver.
void PeriodicSaveTest(CaptureInfo& info, BlockDecoder& d) {
  int64_t count = static_cast<int64_t>(info.last) - info.autoSaveFrom;
  if (info.last < info.autoSaveFrom) count += kCaptureCapacity;
  if (count >= capture::autoSaveChunk.load() && d.requestAutoSave)
    info.autoSaveFrom = d.requestAutoSave(2, info.autoSaveFrom, info.last);
}

// The tight loops of the decoder: the item bytes and the ring never overlap,
// and each record is one 8-byte store (code in the low, address in the high
// half, as the record lies in memory).
static_assert(offsetof(CaptureRecord, code) == 0 && offsetof(CaptureRecord, address) == 4);

// Runs whose records take at least this many bytes go around the caches
// (streaming stores): the ring is filled front to back, so the lines a block's
// records land on are not cached, and plain stores would first read each of
// them from memory. Measured: a full block's decode time drops by a quarter to
// a third. Short runs (a live block) keep plain stores and stay cached.
constexpr std::size_t kStreamingBytes = 64 * 1024;

void StoreWideRecord(const uint8_t* p, unsigned char* dst, uint32_t address) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  const uint64_t record = __builtin_bswap32(v) | static_cast<uint64_t>(address) << 32;
  std::memcpy(dst, &record, 8);
}

void StoreNarrowRecord(const uint8_t* p, unsigned char* dst, uint32_t address) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  const uint64_t record =
      static_cast<uint64_t>(__builtin_bswap16(v)) << 16 | static_cast<uint64_t>(address) << 32;
  std::memcpy(dst, &record, 8);
}

#if defined(__SSE2__)

template <bool kStream>
inline void Put(unsigned char* dst, __m128i v) {
  if constexpr (kStream)
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst), v);
  else
    _mm_store_si128(reinterpret_cast<__m128i*>(dst), v);
}

// Each 16-bit lane byte-swapped.
inline __m128i Swap16(__m128i x) { return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8)); }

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

#endif

#if defined(LMR_DECODER_AVX2)

// Where the processor has AVX2: one byte shuffle builds two records' codes in
// place (the address bytes left zero), the address vector is added in, and a
// 32-byte store writes four records, half the stores of the SSE2 loops.
std::atomic<bool> avx2Allowed{true};

bool UseAvx2() {
  static const bool present = __builtin_cpu_supports("avx2");
  return present && avx2Allowed.load(std::memory_order_relaxed);
}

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
                                                   unsigned char* __restrict dst,
                                                   std::size_t steps, uint32_t address) {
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

#endif

// Stores `n` records of `width`-byte items from `p`, numbered from `address`
// (the run never passes the address counter's wrap point).
void StoreRun(const uint8_t* __restrict p, CaptureRecord* __restrict out, std::size_t n,
              uint32_t address, int width) {
  auto* dst = reinterpret_cast<unsigned char*>(out);
  const std::size_t w = static_cast<std::size_t>(width);
  auto scalar = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, p += w, dst += 8, ++address) {
      if (width == 4)
        StoreWideRecord(p, dst, address);
      else
        StoreNarrowRecord(p, dst, address);
    }
    n -= count;
  };
#if defined(__SSE2__)
  const bool stream = n * sizeof(CaptureRecord) >= kStreamingBytes;
  const std::size_t perStep = width == 4 ? 4 : 8;
  // The vector loops and the records' count they leave for the single stores.
  auto vectors = [&](auto loop) {
    const std::size_t steps = n / perStep;
    loop(p, dst, steps, address);
    const std::size_t done = steps * perStep;
    p += done * w;
    dst += done * sizeof(CaptureRecord);
    address += static_cast<uint32_t>(done);
    n -= done;
  };
#if defined(LMR_DECODER_AVX2)
  if (UseAvx2()) {
    // Single records up to the next 32-byte line.
    scalar(std::min<std::size_t>(n, ((32 - (reinterpret_cast<std::uintptr_t>(dst) & 31)) & 31) / 8));
    if (width == 4)
      vectors(stream ? StoreWideAvx2<true> : StoreWideAvx2<false>);
    else
      vectors(stream ? StoreNarrowAvx2<true> : StoreNarrowAvx2<false>);
  } else
#endif
  {
    // One record first when the run starts between two 16-byte lines.
    if (n > 0 && (reinterpret_cast<std::uintptr_t>(dst) & 15) != 0) scalar(1);
    if (width == 4)
      vectors(stream ? StoreWideVector<true> : StoreWideVector<false>);
    else
      vectors(stream ? StoreNarrowVector<true> : StoreNarrowVector<false>);
  }
  // Streamed records reach memory before anything this thread does next is
  // seen by others (the view, an automatic save reading the ring).
  if (stream) _mm_sfence();
#endif
  scalar(n);
}

// The sum of `n` bytes.
uint32_t SumBytes(const uint8_t* p, std::size_t n) {
  uint64_t total = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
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
  total = static_cast<uint64_t>(_mm_cvtsi128_si64(acc)) +
          static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
#else
  // Eight bytes at a time in four 16-bit lanes.
  constexpr uint64_t kMask = 0x00FF00FF00FF00FFull;
  while (n - i >= 8) {
    // 128 words add at most 128 * 510 to a lane: no lane overflows.
    const std::size_t words = std::min<std::size_t>((n - i) / 8, 128);
    uint64_t lanes = 0;
    for (std::size_t k = 0; k < words; ++k, i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      lanes += (w & kMask) + ((w >> 8) & kMask);
    }
    total += (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
  }
#endif
  for (; i < n; ++i) total += p[i];
  return static_cast<uint32_t>(total);
}

// How many more records may be appended before the periodic save test can
// fire: the test fires after the record that brings the records gathered
// since `autoSaveFrom` to a chunk, and never sooner.
std::size_t RecordsUntilSaveTest(const CaptureInfo& info, const BlockDecoder& d) {
  if (!d.requestAutoSave) return SIZE_MAX;
  const int32_t next = info.last + 1 >= kCaptureCapacity ? 0 : info.last + 1;
  int64_t gathered = static_cast<int64_t>(next) - info.autoSaveFrom;
  if (next < info.autoSaveFrom) gathered += kCaptureCapacity;
  const int64_t chunk = capture::autoSaveChunk.load();
  if (gathered >= chunk) return 1;
  return static_cast<std::size_t>(chunk - gathered + 1);
}

// Appends `count` items of `width` bytes from `p`, numbering them from
// `address`: straight into the ring, one run at a time between the ring's and
// the address counter's wrap points and, while saving, the points where the
// periodic save test fires.
void AppendItems(CaptureInfo& info, const uint8_t* p, std::size_t count, int width,
                 uint32_t address, uint32_t capacity, bool save, BlockDecoder& d) {
  if (address >= capacity) address %= capacity;
  CaptureRecord* ring = capture::Ring();
  while (count > 0) {
    int32_t next = info.last + 1 >= kCaptureCapacity ? 0 : info.last + 1;
    if (next == 0 && info.last != -1) info.wrapped = true;
    std::size_t run = std::min<std::size_t>(
        {count, static_cast<std::size_t>(kCaptureCapacity - next), capacity - address});
    if (save) run = std::min(run, RecordsUntilSaveTest(info, d));
    StoreRun(p, ring + next, run, address, width);
    p += run * static_cast<std::size_t>(width);
    count -= run;
    info.last = next + static_cast<int32_t>(run) - 1;
    address += static_cast<uint32_t>(run);
    if (address >= capacity) address = 0;
    if (save) PeriodicSaveTest(info, d);
  }
}

// Gives record `at` the frame mark: bits 25..27 of its code take the mark and
// its address becomes 0. The instrument's rule rewrites the record after the
// history entry before with a copy of this record's code, which is this very
// record while a frame's records lie next to each other; marking in place
// gives the same result then, and never overwrites a record of the other
// direction, an error, an idle time or a line change that lies between.
void MarkInPlace(int32_t at, uint32_t mark) {
  CaptureRecord& target = capture::Ring()[at];
  target.code = (target.code & ~(7u << 25)) | (mark << 25);
  target.address = 0;
}

void ApplyModbusMark(const CaptureInfo& info, uint8_t f, ModbusMarks& marks) {
  int dir;
  uint32_t mark;
  switch (f) {
    case 0:
      dir = 0, mark = kModbusGoodFrame;
      break;
    case 1:
      dir = 0, mark = kModbusBadFrame;
      break;
    case 16:
      dir = 1, mark = kModbusGoodFrame;
      break;
    case 17:
      dir = 1, mark = kModbusBadFrame;
      break;
    default:
      return;
  }
  ModbusDirectionMarks& m = marks.dir[static_cast<std::size_t>(dir)];
  // RTU marks h2 and h1, ASCII h1 and h0; an entry no record has set since
  // the start of the measurement names nothing and is not marked.
  const std::size_t k = (info.settings.modbusOptions & 3) == 1 ? 1 : 0;
  int32_t older = -1, newer = -1;
  if (m.known > static_cast<int32_t>(k + 1)) {
    older = m.history[k + 1];
    MarkInPlace(older, mark);
  }
  if (m.known > static_cast<int32_t>(k)) {
    newer = m.history[k];
    MarkInPlace(newer, mark);
  }
  if (m.state == 0 && newer >= 0) {
    m.remembered = {older, newer};
    m.state = mark == kModbusGoodFrame ? 1 : 2;
  }
}

// MODBUS blocks, item by item: a mark item rewrites the codes of records its
// direction's history names and takes no record and no address; the mark
// items end frames of a few records, too short for the run loops to pay. The
// ring's control fields stay in locals (a record store could otherwise alias
// them) and are written back before anything else reads them.
void AppendModbusItems(CaptureInfo& info, const uint8_t* p, std::size_t count, uint32_t address,
                       uint32_t capacity, bool save, BlockDecoder& d) {
  if (address >= capacity) address %= capacity;
  CaptureRecord* ring = capture::Ring();
  int32_t last = info.last;
  bool wrapped = info.wrapped;
  for (std::size_t i = 0; i < count; ++i, p += 4) {
    if ((p[0] >> 4) == 9) {
      ApplyModbusMark(info, p[1], d.marks);
      continue;
    }
    const uint32_t code = LoadBe32(p);
    const int32_t next = last + 1 >= kCaptureCapacity ? 0 : last + 1;
    if (next == 0 && last != -1) wrapped = true;
    ring[next] = {code, address};
    last = next;
    if (++address >= capacity) address = 0;
    const uint32_t kind = capture::KindOf(code);
    if (kind == capture::kKindSdData || kind == capture::kKindRdData) {
      auto& m = d.marks.dir[kind == capture::kKindSdData ? 0 : 1];
      m.history = {last, m.history[0], m.history[1], m.history[2]};
      if (m.known < 4) ++m.known;
    }
    if (save) {
      info.last = last;
      info.wrapped = wrapped;
      PeriodicSaveTest(info, d);
    }
  }
  info.last = last;
  info.wrapped = wrapped;
}

constexpr std::size_t kTextHeader = 14;   // "BD", 4 digits of units, 8 of address
constexpr std::size_t kTextTrailer = 6;   // checksum and terminator
constexpr std::size_t kFrameHeader = 10;  // "BD", length, address
constexpr std::size_t kFrameTrailer = 2;  // checksum

}  // namespace

void AllowAvx2Stores(bool allow) {
#if defined(LMR_DECODER_AVX2)
  avx2Allowed = allow;
#else
  (void)allow;
#endif
}

bool TextChecksumOk(const uint8_t* frame, std::size_t n) {
  if (n < kTextTrailer) return false;
  const uint32_t sum = SumBytes(frame, n - kTextTrailer);
  static constexpr char kHex[] = "0123456789ABCDEF";
  return frame[n - 6] == kHex[(sum >> 4) & 0xF] && frame[n - 5] == kHex[sum & 0xF];
}

bool FrameChecksumOk(const uint8_t* frame, std::size_t n) {
  if (n < kFrameTrailer + 1) return false;
  const uint32_t sum = SumBytes(frame, n - kFrameTrailer);
  uint32_t expected = (uint32_t{frame[n - 2]} << 8) | frame[n - 1];
  return (~sum & 0xFFFFu) == expected;
}

bool DecodeDataBlock(int32_t model, CaptureInfo& info, bool autoSave, const uint8_t* frame,
                     std::size_t n, BlockDecoder& decoder) {
  const bool wide = info.wideRecords;
  const uint32_t capacity = InstrumentCapacity(model, wide);
  const int width = wide ? 4 : 2;
  const bool save = autoSave && decoder.autoSaveOption;
  uint32_t address = 0;
  std::size_t units = 0;
  const uint8_t* items;
  if (model == settings::kModel10A) {
    if (n < kTextHeader + kTextTrailer || !TextChecksumOk(frame, n)) return false;
    uint32_t unitField = 0;
    if (!ParseHex(frame + 2, 4, unitField) || !ParseHex(frame + 6, 8, address)) return false;
    units = unitField;
    // Never read past the reply: a count that does not fit is a damaged block.
    if (units * 2 > n - kTextHeader - kTextTrailer) return false;
    items = frame + kTextHeader;
  } else {
    if (n < kFrameHeader + kFrameTrailer || !FrameChecksumOk(frame, n)) return false;
    uint32_t length = LoadBe32(frame + 2);
    if (length != n) return false;
    address = LoadBe32(frame + 6);
    units = (length - 11) / 2;
    items = frame + kFrameHeader;
  }
  std::size_t count = wide ? units / 2 : units;
  if (!wide || model == settings::kModel10A || info.settings.protocol != settings::kModbus) {
    AppendItems(info, items, count, width, address, capacity, save, decoder);
  } else {
    AppendModbusItems(info, items, count, address, capacity, save, decoder);
  }
  capture::FinishBatch(info);
  return true;
}

}  // namespace lmr::link
