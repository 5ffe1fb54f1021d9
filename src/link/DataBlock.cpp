// Data-block decoding: "BD" replies into capture records.
#include "link/DataBlock.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>

#include "link/DecodeKernels.h"
#include "settings/MeasurementSettings.h"

#if defined(LMR_DECODER_AVX2)
#include <immintrin.h>
#endif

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
  if (count >= info.autoSaveChunk && d.requestAutoSave)
    info.autoSaveFrom = d.requestAutoSave(2, info.autoSaveFrom, info.last);
}

// Each record is one 8-byte store (code in the low, address in the high
// half, as the record lies in memory).
static_assert(offsetof(CaptureRecord, code) == 0 && offsetof(CaptureRecord, address) == 4);

// Runs whose records take at least this many bytes go around the caches
// (streaming stores): the ring is filled front to back, so the lines a block's
// records land on are not cached, and plain stores would first read each of
// them from memory. Short runs (a live block) keep plain stores and stay cached.
constexpr std::size_t kStreamingBytes = 64 * 1024;

// Stores `n` records of `width`-byte items from `p`, numbered from `address`
// (the run never passes the address counter's wrap point).
void StoreRun(const uint8_t* p, CaptureRecord* out, std::size_t n, uint32_t address, int width,
              DecodeLevel level) {
  RecordRun run{p, reinterpret_cast<unsigned char*>(out), n, address, width};
  if (const auto store = KernelsOf(level).storeRun)
    store(run, n * sizeof(CaptureRecord) >= kStreamingBytes);
  run.Single(run.n);
}

// The scalar sum: eight bytes at a time in four 16-bit lanes.
uint64_t SumBytesScalar(const uint8_t* p, std::size_t n, std::size_t& i) {
  constexpr uint64_t kMask = 0x00FF00FF00FF00FFull;
  uint64_t total = 0;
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
  return total;
}

// The sum of `n` bytes.
uint32_t SumBytes(const uint8_t* p, std::size_t n, DecodeLevel level) {
  std::size_t i = 0;
  uint64_t total = KernelsOf(level).sumBytes(p, n, i);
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
  const int64_t chunk = info.autoSaveChunk;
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
  CaptureRecord* ring = info.ring.Records();
  while (count > 0) {
    int32_t next = info.last + 1 >= kCaptureCapacity ? 0 : info.last + 1;
    if (next == 0 && info.last != -1) info.wrapped = true;
    std::size_t run = std::min<std::size_t>(
        {count, static_cast<std::size_t>(kCaptureCapacity - next), capacity - address});
    if (save) run = std::min(run, RecordsUntilSaveTest(info, d));
    StoreRun(p, ring + next, run, address, width, d.level);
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
// `bits`: the mark already in place (bits 25..27).
inline void MarkBits(CaptureRecord* at, uint64_t bits) {
  // Everything but the frame code (bits 25..27) and the address is kept.
  constexpr uint64_t kKept = ~((uint64_t{7} << 25) | (uint64_t{0xFFFFFFFF} << 32));
  uint64_t record;
  std::memcpy(&record, at, 8);
  record = (record & kKept) | bits;
  std::memcpy(static_cast<void*>(at), &record, 8);
}

void MarkRecord(CaptureRecord* at, uint32_t mark) { MarkBits(at, uint64_t{mark} << 25); }

// A direction's history as a mark reads it: the newest data-record indices,
// h0 first, and how many of them a record has set since the reset.
struct HistoryView {
  std::array<int32_t, 4> h;
  int32_t known;
};

// The records a mark names from its direction's history: RTU h2 and h1,
// ASCII h1 and h0 (older first); an entry no record has set since the start
// of the measurement names nothing (-1).
std::pair<int32_t, int32_t> MarkedRecords(bool rtu, const HistoryView& v) {
  const std::size_t k = rtu ? 1 : 0;
  return {v.known > static_cast<int32_t>(k + 1) ? v.h[k + 1] : -1,
          v.known > static_cast<int32_t>(k) ? v.h[k] : -1};
}

// The first marked frame since the view last took it is remembered for the
// view's redraw.
void RememberMark(ModbusDirectionMarks& m, uint32_t mark, int32_t older, int32_t newer) {
  if (m.state == 0 && newer >= 0) {
    m.remembered = {older, newer};
    m.state = mark == kModbusGoodFrame ? 1 : 2;
  }
}

// Marks the records a direction's history names with a frame's outcome
// (`kModbusGoodFrame` or `kModbusBadFrame`).
void MarkDirection(CaptureRecord* ring, ModbusDirectionMarks& m, bool rtu, uint32_t mark,
                   const HistoryView& v) {
  const auto [older, newer] = MarkedRecords(rtu, v);
  if (older >= 0) MarkRecord(ring + older, mark);
  if (newer >= 0) MarkRecord(ring + newer, mark);
  RememberMark(m, mark, older, newer);
}

// A mark item's second byte: 0 and 1 end an SD frame, 16 and 17 an RD frame,
// the odd ones a bad frame; any other value is ignored.
bool MarkTarget(uint8_t f, int& dir, uint32_t& mark) {
  if ((f & 0xEE) != 0) return false;
  dir = f >> 4;
  mark = (f & 1) ? kModbusBadFrame : kModbusGoodFrame;
  return true;
}

// One direction's history in the item loop: the newest indices in a ring of
// eight slots. Every data record is written into the slot after the newest
// and only the record's own direction moves on, so the loop has no branch on
// the direction (SD and RD records can alternate at random); the slot written
// for the other direction is the one its next record overwrites, four slots
// away from h3.
struct HistoryTrack {
  std::array<int32_t, 8> slots{};
  uint32_t pos = 4;    // h0 is slots[(pos - 1) & 7]
  int32_t known0 = 0;  // entries named at the start of the block

  explicit HistoryTrack(const ModbusDirectionMarks& m) : known0(m.known) {
    for (uint32_t j = 0; j < 4; ++j) slots[(pos - 1 - j) & 7] = m.history[j];
  }
  int32_t H(uint32_t j) const { return slots[(pos - 1 - j) & 7]; }
  HistoryView View() const {
    return {{H(0), H(1), H(2), H(3)},
            std::min<int32_t>(4, known0 + static_cast<int32_t>(std::min<uint32_t>(pos - 4, 4)))};
  }
  void WriteBack(ModbusDirectionMarks& m) const {
    const HistoryView v = View();
    m.history = v.h;
    m.known = v.known;
  }
};

// MODBUS items one at a time, from item `i` to `count`: a mark item rewrites
// the codes of records its direction's history names and takes no record and
// no address. The ring's control fields stay in locals (a record store could
// otherwise alias them) and are written back before anything else reads them.
void AppendModbusItemsOneByOne(CaptureInfo& info, const uint8_t* p, std::size_t count,
                               uint32_t address, uint32_t capacity, bool save, BlockDecoder& d) {
  CaptureRecord* ring = info.ring.Records();
  const bool rtu = (info.settings.modbusOptions & 3) == 1;
  int32_t last = info.last;
  bool wrapped = info.wrapped;
  HistoryTrack tracks[2] = {HistoryTrack(d.marks.dir[0]), HistoryTrack(d.marks.dir[1])};
  for (std::size_t i = 0; i < count; ++i, p += 4) {
    const uint32_t code = LoadBe32(p);
    const uint32_t kind = capture::KindOf(code);
    if (kind == 9) [[unlikely]] {  // the high nibble of the item's first byte
      int dir;
      uint32_t mark;
      if (MarkTarget(p[1], dir, mark))
        MarkDirection(ring, d.marks.dir[static_cast<std::size_t>(dir)], rtu, mark,
                      tracks[dir].View());
      continue;
    }
    const int32_t next = last + 1 >= kCaptureCapacity ? 0 : last + 1;
    wrapped |= (next == 0) & (last != -1);
    ring[next] = {code, address};
    last = next;
    address = address + 1 >= capacity ? 0 : address + 1;
    tracks[0].slots[tracks[0].pos & 7] = last;
    tracks[0].pos += kind == capture::kKindSdData;
    tracks[1].slots[tracks[1].pos & 7] = last;
    tracks[1].pos += kind == capture::kKindRdData;
    if (save) {
      info.last = last;
      info.wrapped = wrapped;
      PeriodicSaveTest(info, d);
    }
  }
  info.last = last;
  info.wrapped = wrapped;
  tracks[0].WriteBack(d.marks.dir[0]);
  tracks[1].WriteBack(d.marks.dir[1]);
}

#if defined(LMR_DECODER_AVX2)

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

// The history of a direction as it stands before record `at`, found from
// the ring's records of the block (a mark changes no record's kind) and, for
// what lies before them, from the history the block started with. The last
// answer is kept (`cached`, for `cachedAt`), so that the records between two
// questions, which come in record order, are read once.
struct HistoryScan {
  int32_t cachedAt;
  HistoryView cached;

  HistoryView At(const CaptureRecord* ring, int32_t at, uint32_t kind) {
    std::array<int32_t, 4> found{};
    int32_t n = 0;
    for (int32_t i = at - 1; i >= cachedAt && n < 4; --i)
      if (capture::KindOf(ring[i].code) == kind) found[static_cast<std::size_t>(n++)] = i;
    HistoryView v{};
    for (int32_t j = 0; j < 4; ++j)
      v.h[static_cast<std::size_t>(j)] =
          j < n ? found[static_cast<std::size_t>(j)] : cached.h[static_cast<std::size_t>(j - n)];
    v.known = std::min<int32_t>(4, cached.known + n);
    cachedAt = at;
    cached = v;
    return v;
  }
};

// The records a group loop may write past the block's last record.
constexpr std::size_t kGroupSlack = 16;

// How far ahead of its stores a group loop asks for the ring's lines.
constexpr std::size_t kPrefetchBytes = 4096;

// The group loops work a chunk of items at a time: first every group's
// records are stored and its mark items noted, then the chunk's marks are
// applied, in order, while its records are still in the first-level cache.
// Marks come at irregular places, so applying each as its group is stored
// costs a mispredicted branch for most groups; a list of them does not.
constexpr std::size_t kChunkItems = 1024;  // a multiple of sixteen

// Each direction's newest 64 records as a bit window of its data records
// (bit 0 the newest), as it stands after a group: a mark finds the records it
// names with a few bit operations, and only when the window holds too few of
// them are the ring's records read.
struct GroupWindows {
  uint64_t window[2];
};

// A mark item in a chunk's list: its second byte, its place among the
// chunk's items and the chunk's records up to the last of its group.
constexpr int kEventPlace = 8, kEventEnd = 18;
constexpr uint32_t kEventPlaces = 0x3FF;  // ten bits: a chunk's 1,024 items
static_assert(kChunkItems <= kEventPlaces + 1);

struct GroupMarker {
  CaptureRecord* ring;
  ModbusMarks& marks;
  bool rtu;
  uint64_t skipNewest;  // 1 when h0 is left alone (RTU)
  HistoryScan scans[2];
  // A chunk's mark items, in order, and the group windows.
  alignas(64) std::array<uint32_t, kChunkItems + 16> events;
  uint32_t count = 0;  // of `events`
  std::array<GroupWindows, kChunkItems / 8> groups;
  int32_t first = 0;  // the ring index of the chunk's first record

  GroupMarker(CaptureInfo& info, ModbusMarks& m)
      : ring(info.ring.Records()),
        marks(m),
        rtu((info.settings.modbusOptions & 3) == 1),
        skipNewest(rtu ? 1 : 0),
        scans{{info.last + 1, {m.dir[0].history, m.dir[0].known}},
              {info.last + 1, {m.dir[1].history, m.dir[1].known}}} {}

  // What a group loop carries from group to group. The loop keeps it in a
  // local of its own, in registers: the marker's fields would be read back
  // from memory after each of the loop's stores, which may write anywhere as
  // far as the compiler knows.
  struct Cursor {
    int32_t next;      // the ring index of the next record
    uint32_t address;  // the next record's address
    int32_t first = 0;
    uint32_t count = 0;  // the chunk's mark items so far
    uint64_t windows[2] = {0, 0};

    // A chunk whose records start at `next`.
    void StartChunk() {
      first = next;
      count = 0;
    }
  };

  // Group `g` of the chunk, `width` items, has stored its `n` records at
  // `at.next` on, numbered from `at.address`, and listed its marks; `sdBits`
  // and `rdBits` name its SD and RD data records (the group's last record at
  // bit 0).
  inline void Group(Cursor& at, std::size_t g, uint32_t width, uint32_t n, uint64_t sdBits,
                    uint64_t rdBits) {
    at.count += width - n;
    at.next += static_cast<int32_t>(n);
    at.address += n;
    at.windows[0] = at.windows[0] << n | sdBits;
    at.windows[1] = at.windows[1] << n | rdBits;
    groups[g] = {{at.windows[0], at.windows[1]}};
  }

  // The group windows as words, two per group, for vector gathers.
  const long long* WindowWords() const {
    static_assert(sizeof(GroupWindows) == 2 * sizeof(uint64_t));
    return reinterpret_cast<const long long*>(groups.data());
  }

  // The chunk's marks are to be applied.
  void EndChunk(const Cursor& at) {
    first = at.first;
    count = at.count;
  }

  // Whether a direction has no remembered frame: only the first marked frame
  // since the view last took it is remembered, so marks then go one by one.
  bool Remembering() const { return marks.dir[0].state == 0 || marks.dir[1].state == 0; }

  // Applies the chunk's mark items one by one; its groups are `1 << shift`
  // items wide. Kept out of line, as the vector steps that call it: inlined
  // into a group loop's function, the marking would cost that loop its
  // registers.
  __attribute__((target("popcnt,bmi,bmi2"), noinline)) void MarkChunk(int shift) {
    if (Remembering())
      MarkEvents<true>(shift);
    else
      MarkEvents<false>(shift);
  }

  template <bool kRemember>
  __attribute__((target("popcnt,bmi,bmi2"), always_inline)) inline void MarkEvents(int shift) {
    for (uint32_t k = 0; k < count; ++k) Mark<kRemember>(k, shift);
  }

  // Mark item `k` of the chunk.
  template <bool kRemember>
  __attribute__((target("popcnt,bmi,bmi2"), always_inline)) inline void Mark(uint32_t k,
                                                                             int shift) {
    const uint32_t e = events[k];
    if ((e & 0xEE) != 0) return;  // a mark item naming no direction
    const uint32_t dir = (e >> 4) & 1;
    const uint64_t mark = uint64_t{kModbusGoodFrame | (e & 1)} << 25;
    // The chunk's records before the mark item: its place less the marks
    // before it. The window of its group loses the group's records after the
    // mark (fewer than a group), leaving the direction's records before it.
    const uint32_t place = e >> kEventPlace & kEventPlaces;
    const auto before = static_cast<int32_t>(place - k);
    uint64_t w = groups[place >> shift].window[dir] >> ((e >> kEventEnd) - before);
    w &= w - skipNewest;
    const auto newest = static_cast<int32_t>(_tzcnt_u64(w));
    const auto second = static_cast<int32_t>(_tzcnt_u64(_blsr_u64(w)));
    const int32_t at = first + before;
    if (second == 64) [[unlikely]] {  // too few of them in the window
      MarkFromScan(static_cast<int>(dir), static_cast<uint32_t>(mark >> 25), at);
      return;
    }
    const int32_t older = at - 1 - second, newer = at - 1 - newest;
    MarkBits(ring + older, mark);
    MarkBits(ring + newer, mark);
    if constexpr (kRemember)
      RememberMark(marks.dir[dir], static_cast<uint32_t>(mark >> 25), older, newer);
  }

  // A mark whose records the window does not hold: the ring's records and the
  // block's starting history name them.
  void MarkFromScan(int dir, uint32_t mark, int32_t at) {
    const auto [older, newer] = MarkedRecords(rtu, scans[dir].At(ring, at, KindOfDirection(dir)));
    for (const int32_t target : {older, newer})
      if (target >= 0) MarkRecord(ring + target, mark);
    RememberMark(marks.dir[static_cast<std::size_t>(dir)], mark, older, newer);
  }

  // After a group loop whose records end before `next`: the ring's `last`
  // and the histories as they stand there, written back.
  void Finish(CaptureInfo& info, int32_t next) {
    info.last = next - 1;
    for (int dir = 0; dir < 2; ++dir) {
      const HistoryView v = scans[dir].At(ring, next, KindOfDirection(dir));
      marks.dir[static_cast<std::size_t>(dir)].history = v.h;
      marks.dir[static_cast<std::size_t>(dir)].known = v.known;
    }
  }

  static uint32_t KindOfDirection(int dir) {
    return dir == 0 ? capture::kKindSdData : capture::kKindRdData;
  }
};

// The records a chunk's marks name, found a few marks at a time in vectors
// (eight with AVX-512, four with AVX2); then the records are marked one mark
// after another, in order. A mark item naming no direction or too few records
// in its window, and every mark while a frame is to be remembered, go through
// the marker's own rule, in their turn.
struct ChunkTargets {
  alignas(64) std::array<int32_t, kChunkItems> older, newer;
  alignas(64) std::array<uint64_t, kChunkItems> bits;  // the mark, in place
  std::array<uint8_t, kChunkItems / 4> slow;           // per `kLanes` marks, by lane
};

// Marks the records found for the chunk's first `batched` marks, found
// `kLanes` at a time, and the chunk's other marks by the marker's rule; the
// chunk's groups are `1 << shift` items wide.
template <uint32_t kLanes>
__attribute__((target("popcnt,bmi,bmi2"))) void ApplyTargets(GroupMarker& m, const ChunkTargets& t,
                                                             uint32_t batched, int shift) {
  CaptureRecord* const ring = m.ring;
  auto mark = [&](uint32_t j) {
    MarkBits(ring + t.older[j], t.bits[j]);
    MarkBits(ring + t.newer[j], t.bits[j]);
  };
  for (uint32_t k = 0; k < batched; k += kLanes) {
    const uint32_t slow = t.slow[k / kLanes];
    if (slow == 0) [[likely]] {
      for (uint32_t j = k; j < k + kLanes; ++j) mark(j);
      continue;
    }
    for (uint32_t j = k; j < k + kLanes; ++j) {
      if ((slow >> (j - k) & 1) != 0)
        m.Mark<false>(j, shift);
      else
        mark(j);
    }
  }
  for (uint32_t k = batched; k < m.count; ++k) m.Mark<false>(k, shift);
}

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
    CaptureInfo& info, const uint8_t* p, std::size_t count, uint32_t& address, BlockDecoder& d,
    uint64_t& itemSum) {
  GroupMarker marker(info, d.marks);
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

// The records of eight marks at a time found with AVX-512 (and its
// population count); see `ChunkTargets`.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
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
#pragma GCC diagnostic pop

// The same sixteen items at a time with AVX-512: the processor moves the
// items that are not marks, and the mark items, together itself and gives
// the masks directly.
// (GCC 12 warns about the "undefined" vectors inside its own AVX-512 headers.)
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx2,popcnt,bmi,bmi2,prfchw")))
std::size_t
AppendModbusGroups512(CaptureInfo& info, const uint8_t* p, std::size_t count, uint32_t& address,
                      BlockDecoder& d, uint64_t& itemSum) {
  __m512i sum = _mm512_setzero_si512();
  GroupMarker marker(info, d.marks);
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

bool UseModbusGroups(DecodeLevel level) {
  static const bool present = __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
                              __builtin_cpu_supports("bmi2");
  return present && std::min(level, BestDecodeLevel()) >= DecodeLevel::kAvx2;
}

#endif

// Whether a MODBUS block of `count` items from the address counter's
// `address` goes through the group loops: the processor has AVX2, no periodic
// save test can fire within it, and it meets neither the ring's end (with the
// records the loops may write past its last) nor the counter's wrap.
bool ModbusGroupsFit(const CaptureInfo& info, std::size_t count, uint32_t address,
                     uint32_t capacity, bool save, DecodeLevel level) {
#if defined(LMR_DECODER_AVX2)
  const int64_t next = static_cast<int64_t>(info.last) + 1;
  return !save && UseModbusGroups(level) && count >= 8 &&
         next + static_cast<int64_t>(count + kGroupSlack) <= kCaptureCapacity &&
         static_cast<uint64_t>(address % capacity) + count < capacity;
#else
  (void)info, (void)count, (void)address, (void)capacity, (void)save, (void)level;
  return false;
#endif
}

// MODBUS blocks: a group at a time where they fit the group loops, one by one
// otherwise and for the last few items. Returns the items the group loops
// did, whose bytes are added to `itemSum`.
std::size_t AppendModbusItems(CaptureInfo& info, const uint8_t* p, std::size_t count,
                              uint32_t address, uint32_t capacity, bool save, BlockDecoder& d,
                              uint64_t& itemSum, std::size_t marks = SIZE_MAX) {
  const bool groups = ModbusGroupsFit(info, count, address, capacity, save, d.level);
  if (address >= capacity) address %= capacity;
  std::size_t done = 0;
#if defined(LMR_DECODER_AVX2)
  if (groups) {
    // The records the block's groups may overwrite past its last record are
    // put back once the ring has wrapped: then they are the oldest of the
    // capture. Before, the places past the last hold nothing of it.
    const bool full = info.wrapped;
    const int64_t next = static_cast<int64_t>(info.last) + 1;
    CaptureRecord* const after =
        info.ring.Records() + next +
        static_cast<int64_t>(!full               ? 0
                             : marks != SIZE_MAX ? count - marks
                                                 : count - CountModbusMarks(p, count, itemSum));
    CaptureRecord kept[kGroupSlack];
    if (full) std::memcpy(static_cast<void*>(kept), after, sizeof kept);
    done = std::min(d.level, BestDecodeLevel()) == DecodeLevel::kAvx512
               ? AppendModbusGroups512(info, p, count, address, d, itemSum)
               : AppendModbusGroups(info, p, count, address, d, itemSum);
    if (full) std::memcpy(static_cast<void*>(after), kept, sizeof kept);
  }
#else
  (void)groups;
  (void)itemSum;
#endif
  AppendModbusItemsOneByOne(info, p + 4 * done, count - done, address, capacity, save, d);
  return done;
}

// What a MODBUS block decoded before its checksum is known may have changed
// outside the places past the ring's last record: the ring's control fields,
// the mark histories, and the records the histories named when it started (a
// mark reaches a record before the block only through them).
class ModbusUndo {
 public:
  ModbusUndo(const CaptureInfo& info, const ModbusMarks& marks)
      : last_(info.last), first_(info.first), wrapped_(info.wrapped), marks_(marks) {
    for (const auto& dir : marks.dir)
      for (std::size_t j = 0; j < static_cast<std::size_t>(dir.known); ++j)
        if (dir.history[j] >= 0 && dir.history[j] <= info.last)
          named_[count_++] = {dir.history[j], info.ring[dir.history[j]]};
  }

  void Restore(CaptureInfo& info, ModbusMarks& marks) const {
    for (std::size_t k = 0; k < count_; ++k) info.ring[named_[k].first] = named_[k].second;
    info.last = last_;
    info.first = first_;
    info.wrapped = wrapped_;
    marks = marks_;
  }

 private:
  int32_t last_, first_;
  bool wrapped_;
  ModbusMarks marks_;
  std::array<std::pair<int32_t, CaptureRecord>, 8> named_{};
  std::size_t count_ = 0;
};

constexpr std::size_t kTextHeader = 14;   // "BD", 4 digits of units, 8 of address
constexpr std::size_t kTextTrailer = 6;   // checksum and terminator
constexpr std::size_t kFrameHeader = 10;  // "BD", length, address
constexpr std::size_t kFrameTrailer = 2;  // checksum

}  // namespace

DecodeLevel BestDecodeLevel() {
#if defined(LMR_DECODER_AVX2)
  static const DecodeLevel best = [] {
    if (!__builtin_cpu_supports("avx2")) return DecodeLevel::kSse2;
    // The MODBUS loop's population counts need VPOPCNTDQ.
    const bool avx512 =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vpopcntdq");
    return avx512 ? DecodeLevel::kAvx512 : DecodeLevel::kAvx2;
  }();
  return best;
#elif defined(__SSE2__)
  return DecodeLevel::kSse2;
#else
  return DecodeLevel::kScalar;
#endif
}

const DecodeKernels& KernelsOf(DecodeLevel level) {
  static constexpr DecodeKernels kScalar{nullptr, SumBytesScalar};
#if defined(__SSE2__)
  static constexpr DecodeKernels kSse2{StoreRunSse2, SumBytesSse2};
#else
  static constexpr DecodeKernels kSse2 = kScalar;
#endif
#if defined(LMR_DECODER_AVX2)
  static constexpr DecodeKernels kAvx2{StoreRunAvx2, SumBytesAvx2};
#else
  static constexpr DecodeKernels kAvx2 = kSse2;
#endif
  switch (std::min(level, BestDecodeLevel())) {
    case DecodeLevel::kAvx512:  // its own loops are MODBUS's alone
    case DecodeLevel::kAvx2:
      return kAvx2;
    case DecodeLevel::kSse2:
      return kSse2;
    case DecodeLevel::kScalar:
      break;
  }
  return kScalar;
}

bool TextChecksumOk(const uint8_t* frame, std::size_t n, DecodeLevel level) {
  if (n < kTextTrailer) return false;
  const uint32_t sum = SumBytes(frame, n - kTextTrailer, level);
  static constexpr char kHex[] = "0123456789ABCDEF";
  return frame[n - 6] == kHex[(sum >> 4) & 0xF] && frame[n - 5] == kHex[sum & 0xF];
}

namespace {

// Whether `sum`, of a framed block's bytes before its checksum, matches the
// checksum (the complement of the sum's low 16 bits, high byte first).
bool FrameSumMatches(uint64_t sum, const uint8_t* frame, std::size_t n) {
  return (~sum & 0xFFFFu) == ((uint32_t{frame[n - 2]} << 8) | frame[n - 1]);
}

// A framed block's checksum test, given `itemSum`, the sum of its first
// `summed` item bytes. The items of a block of odd length take the checksum's
// first byte, which the sum leaves out.
bool FramedSumOk(const uint8_t* frame, std::size_t n, uint64_t itemSum, std::size_t summed,
                 DecodeLevel level) {
  const std::size_t from = kFrameHeader + summed, end = n - kFrameTrailer;
  uint64_t sum = itemSum + SumBytes(frame, kFrameHeader, level);
  if (from <= end)
    sum += SumBytes(frame + from, end - from, level);
  else
    sum -= frame[end];
  return FrameSumMatches(sum, frame, n);
}

}  // namespace

bool FrameChecksumOk(const uint8_t* frame, std::size_t n, DecodeLevel level) {
  if (n < kFrameTrailer + 1) return false;
  return FrameSumMatches(SumBytes(frame, n - kFrameTrailer, level), frame, n);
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
    if (n < kTextHeader + kTextTrailer || !TextChecksumOk(frame, n, decoder.level)) return false;
    uint32_t unitField = 0;
    if (!ParseHex(frame + 2, 4, unitField) || !ParseHex(frame + 6, 8, address)) return false;
    units = unitField;
    // Never read past the reply: a count that does not fit is a damaged block.
    if (units * 2 > n - kTextHeader - kTextTrailer) return false;
    items = frame + kTextHeader;
  } else {
    if (n < kFrameHeader + kFrameTrailer || LoadBe32(frame + 2) != n) return false;
    address = LoadBe32(frame + 6);
    units = (n - 11) / 2;
    items = frame + kFrameHeader;
    const bool groups = wide && info.settings.protocol == settings::kModbus &&
                        ModbusGroupsFit(info, units / 2, address, capacity, save, decoder.level);
    // A MODBUS block for the group loops into a ring that has not wrapped is
    // decoded first and checked after: the loops sum the items they read
    // anyway, which spares a pass over the block. A wrong checksum undoes it;
    // the records it left past the ring's last are no part of the capture.
    if (groups && !info.wrapped) {
      const ModbusUndo undo(info, decoder.marks);
      uint64_t sum = 0;
      const std::size_t done =
          AppendModbusItems(info, items, units / 2, address, capacity, save, decoder, sum);
      if (!FramedSumOk(frame, n, sum, 4 * done, decoder.level)) {
        undo.Restore(info, decoder.marks);
        return false;
      }
      capture::FinishBatch(info);
      return true;
    }
#if defined(LMR_DECODER_AVX2)
    // Into a full ring the block is checked first, and the pass that sums it
    // also counts its marks, which the group loops need to keep the oldest
    // records past the block's last.
    if (groups) {
      uint64_t sum = 0, unused = 0;
      const std::size_t marks = CountModbusMarks(items, units / 2, sum);
      if (!FramedSumOk(frame, n, sum, 4 * (units / 2), decoder.level)) return false;
      AppendModbusItems(info, items, units / 2, address, capacity, save, decoder, unused, marks);
      capture::FinishBatch(info);
      return true;
    }
#endif
    if (!FrameChecksumOk(frame, n, decoder.level)) return false;
  }
  std::size_t count = wide ? units / 2 : units;
  if (!wide || model == settings::kModel10A || info.settings.protocol != settings::kModbus) {
    AppendItems(info, items, count, width, address, capacity, save, decoder);
  } else {
    uint64_t unused = 0;
    AppendModbusItems(info, items, count, address, capacity, save, decoder, unused);
  }
  capture::FinishBatch(info);
  return true;
}

}  // namespace lmr::link
