// What the MODBUS group loops of the vector levels (DecodeAvx2.cpp,
// DecodeAvx512.cpp) share: the marker that applies a chunk's mark items to
// the records it has stored, from bit windows of each direction's data
// records, and the history scan behind it.
#pragma once

#include "link/DecodeKernels.h"

#if defined(LMR_DECODER_AVX2)
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "capture/CaptureStore.h"
#include "link/DataBlock.h"
#include "link/DecodeMarks.h"

namespace lmr::link {

// The history of a direction as it stands before record `at`, found from
// the ring's records of the block (a mark changes no record's kind) and, for
// what lies before them, from the history the block started with. The last
// answer is kept (`cached`, for `cachedAt`), so that the records between two
// questions, which come in record order, are read once.
struct HistoryScan {
  int32_t cachedAt;
  HistoryView cached;

  HistoryView At(const capture::CaptureRecord* ring, int32_t at, uint32_t kind) {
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
  capture::CaptureRecord* ring;
  ModbusMarks& marks;
  bool rtu;
  uint64_t skipNewest;  // 1 when h0 is left alone (RTU)
  HistoryScan scans[2];
  // A chunk's mark items, in order, and the group windows.
  alignas(64) std::array<uint32_t, kChunkItems + 16> events;
  uint32_t count = 0;  // of `events`
  std::array<GroupWindows, kChunkItems / 8> groups;
  int32_t first = 0;  // the ring index of the chunk's first record

  GroupMarker(capture::CaptureInfo& info, ModbusMarks& m)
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
    MarkDirection(ring, marks.dir[static_cast<std::size_t>(dir)], rtu, mark,
                  scans[dir].At(ring, at, KindOfDirection(dir)));
  }

  // After a group loop whose records end before `next`: the ring's `last`
  // and the histories as they stand there, written back.
  void Finish(capture::CaptureInfo& info, int32_t next) {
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
  capture::CaptureRecord* const ring = m.ring;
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

}  // namespace lmr::link

#endif
