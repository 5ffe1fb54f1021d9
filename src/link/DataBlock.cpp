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
#include "link/DecodeMarks.h"
#include "platform/HexDigits.h"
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

// `count` hexadecimal digits (either case); false on any other character.
bool ParseHex(const uint8_t* p, std::size_t count, uint32_t& out) {
  const auto v = platform::ReadHex(p, count);
  if (!v) return false;
  out = *v;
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

// Whether a MODBUS block of `count` items from the address counter's
// `address` goes through the group loops: the level has them, no periodic
// save test can fire within it, and it meets neither the ring's end (with the
// records the loops may write past its last) nor the counter's wrap.
bool ModbusGroupsFit(const CaptureInfo& info, std::size_t count, uint32_t address,
                     uint32_t capacity, bool save, DecodeLevel level) {
  const int64_t next = static_cast<int64_t>(info.last) + 1;
  return !save && KernelsOf(level).appendModbusGroups && count >= 8 &&
         next + static_cast<int64_t>(count + kGroupSlack) <= kCaptureCapacity &&
         static_cast<uint64_t>(address % capacity) + count < capacity;
}

// MODBUS blocks: a group at a time where they fit the group loops, one by one
// otherwise and for the last few items. Returns the items the group loops
// did, whose bytes are added to `itemSum`. `marks`: the block's mark items
// when they are already counted.
std::size_t AppendModbusItems(CaptureInfo& info, const uint8_t* p, std::size_t count,
                              uint32_t address, uint32_t capacity, bool save, BlockDecoder& d,
                              uint64_t& itemSum, std::size_t marks = SIZE_MAX) {
  const bool groups = ModbusGroupsFit(info, count, address, capacity, save, d.level);
  if (address >= capacity) address %= capacity;
  std::size_t done = 0;
  if (groups) {
    const DecodeKernels& kernels = KernelsOf(d.level);
    // The records the block's groups may overwrite past its last record are
    // put back once the ring has wrapped: then they are the oldest of the
    // capture. Before, the places past the last hold nothing of it.
    const bool full = info.wrapped;
    const int64_t next = static_cast<int64_t>(info.last) + 1;
    CaptureRecord* after = info.ring.Records() + next;
    if (full)
      after += count - (marks != SIZE_MAX ? marks : kernels.countModbusMarks(p, count, itemSum));
    CaptureRecord kept[kGroupSlack];
    if (full) std::memcpy(static_cast<void*>(kept), after, sizeof kept);
    done = kernels.appendModbusGroups(info, p, count, address, d.marks, itemSum);
    if (full) std::memcpy(static_cast<void*>(after), kept, sizeof kept);
  }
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
    // The MODBUS group loops count and find bits with POPCNT, BMI1 and BMI2.
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("popcnt") ||
        !__builtin_cpu_supports("bmi") || !__builtin_cpu_supports("bmi2"))
      return DecodeLevel::kSse2;
    // The AVX-512 MODBUS loop's population counts need VPOPCNTDQ.
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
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
  static constexpr DecodeKernels kScalar{nullptr, SumBytesScalar, nullptr, nullptr};
#if defined(__SSE2__)
  static constexpr DecodeKernels kSse2{StoreRunSse2, SumBytesSse2, nullptr, nullptr};
#else
  static constexpr DecodeKernels kSse2 = kScalar;
#endif
#if defined(LMR_DECODER_AVX2)
  static constexpr DecodeKernels kAvx2{StoreRunAvx2, SumBytesAvx2, AppendModbusGroupsAvx2,
                                       CountModbusMarksAvx2};
  // AVX-512 has a MODBUS group loop of its own; records and sums are AVX2's.
  static constexpr DecodeKernels kAvx512{StoreRunAvx2, SumBytesAvx2, AppendModbusGroupsAvx512,
                                         CountModbusMarksAvx2};
#else
  static constexpr DecodeKernels kAvx2 = kSse2;
  static constexpr DecodeKernels kAvx512 = kAvx2;
#endif
  switch (std::min(level, BestDecodeLevel())) {
    case DecodeLevel::kAvx512:
      return kAvx512;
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
    // Into a full ring the block is checked first, and the pass that sums it
    // also counts its marks, which the group loops need to keep the oldest
    // records past the block's last.
    if (groups) {
      uint64_t sum = 0, unused = 0;
      const std::size_t marks = KernelsOf(decoder.level).countModbusMarks(items, units / 2, sum);
      if (!FramedSumOk(frame, n, sum, 4 * (units / 2), decoder.level)) return false;
      AppendModbusItems(info, items, units / 2, address, capacity, save, decoder, unused, marks);
      capture::FinishBatch(info);
      return true;
    }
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
