// The capture record store's ring and operations.
#include "capture/CaptureStore.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace lmr::capture {

namespace {
constexpr size_t kRingBytes = sizeof(CaptureRecord) * static_cast<size_t>(kCaptureCapacity);
}  // namespace

CaptureRing::CaptureRing() {
  // An anonymous private mapping: the kernel hands out zero pages only when a
  // record is written, so an idle program does not hold 512 MiB.
  void* p = ::mmap(nullptr, kRingBytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // Large pages where the system offers them: filling the ring (a file load,
  // a long reception) then costs one fault per 2 MiB instead of one per 4 KiB.
  ::madvise(p, kRingBytes, MADV_HUGEPAGE);
  records_ = static_cast<CaptureRecord*>(p);
}

CaptureRing::~CaptureRing() { ::munmap(records_, kRingBytes); }

const char* ErrorName(uint32_t code) {
  static constexpr const char* kNames[] = {"PE", "FE", "PF", "BR", "OE"};
  return code < 5 ? kNames[code] : nullptr;
}

CaptureInfo::CaptureInfo() {
  settings.ResetToDefaults(settings::kModel12A);
  settings.BuildLineTable(settings.signalNameStyle);
  settings.BuildLineAvailability();
  wideRecords = UsesWideRecords(settings);
  shownLineCount = settings::ShownLineCount(settings.protocol, settings.lineInterface,
                                            settings.displayLines, settings.lineAvailability);
}

CaptureInfo::~CaptureInfo() {
  if (autoSaveWorker.joinable()) autoSaveWorker.join();
}

void Clear(CaptureInfo& info) {
  info.wrapped = false;
  info.first = 0;
  info.last = -1;
  info.saveFirst = 0;
  info.saveLast = -1;
  info.autoSavedNext.store(-1, std::memory_order_release);
  info.autoSaveChunk = kDefaultAutoSaveChunk;
}

void Append(CaptureInfo& info, uint32_t code, uint32_t address) {
  int32_t next = info.last + 1;
  if (next >= kCaptureCapacity) next = 0;
  CaptureRecord& r = info.ring[next];
  r.code = code;
  r.address = address;
  if (next == 0 && info.last != -1) info.wrapped = true;
  info.last = next;
}

void FinishBatch(CaptureInfo& info) {
  if (info.wrapped) info.first = NextIndex(info.last);
}

int64_t RecordCount(const CaptureInfo& info, int32_t from, int32_t to) {
  if (to < 0) return 0;
  if (from == to) return info.wrapped ? kCaptureCapacity : 1;
  if (from < to) return static_cast<int64_t>(to) - from + 1;
  return static_cast<int64_t>(kCaptureCapacity) + to - from + 1;
}

IdleValue DecodeIdle(const CaptureInfo& info, int32_t head) {
  const int32_t i1 = NextIndex(head);
  return DecodeIdle(info.ring[head].code, info.ring[i1].code, info.ring[NextIndex(i1)].code);
}

namespace {
uint32_t Bits(uint32_t v, int lo, int count) { return (v >> lo) & ((1u << count) - 1); }
}  // namespace

uint32_t DecodeStamp(const CaptureInfo& info, int32_t head, uint32_t& date, uint32_t& time) {
  int32_t i1 = NextIndex(head);
  int32_t i2 = NextIndex(i1);
  int32_t i3 = NextIndex(i2);
  uint32_t h0 = Hi(info, head), h1 = Hi(info, i1), h2 = Hi(info, i2), h3 = Hi(info, i3);
  uint32_t f = Bits(h0, 8, 4);
  const StampLines* lines = StampLinesOf(f);
  if (!lines) return f;
  // A format with hundredths has no room left for the year.
  if (!lines->hundredths) {
    uint32_t yy = Bits(h0, 0, 8), mo = Bits(h1, 6, 6), dd = Bits(h1, 0, 6);
    uint32_t hh = Bits(h2, 6, 6), mi = Bits(h2, 0, 6) * 2 + Bits(h3, 11, 1);
    uint32_t ss = Bits(h3, 4, 7);
    date = (yy << 16) | (mo << 8) | dd;
    time = (hh << 24) | (mi << 16) | (ss << 8);
  } else {
    uint32_t mo = Bits(h0, 2, 6), dd = Bits(h0, 0, 2) * 16 + Bits(h1, 8, 4);
    uint32_t hh = Bits(h1, 2, 6), mi = Bits(h1, 0, 2) * 32 + Bits(h2, 7, 5);
    uint32_t ss = Bits(h2, 0, 7), ff = Bits(h3, 4, 8);
    date = (mo << 8) | dd;
    time = (hh << 24) | (mi << 16) | (ss << 8) | ff;
  }
  return f;
}

StampValue DecodeStamp(const CaptureInfo& info, int32_t head) {
  StampValue v;
  v.format = DecodeStamp(info, head, v.date, v.time);
  return v;
}

int32_t FindItemHead(const CaptureInfo& info, int32_t i) {
  // Bounded by one lap so a ring without any head cannot loop forever.
  for (int64_t steps = 0; steps < kCaptureCapacity; ++steps) {
    switch (Kind(info, i)) {
      case kKindSdData:
      case kKindRdData:
      case kKindSdError:
      case kKindRdError:
      case kKindIdleHead:
      case kKindStampHead:
      case kKindLineChange:
        return i;
      default:
        break;
    }
    if (i == 0) {
      if (!info.wrapped) return 0;
      i = kCaptureCapacity - 1;
    } else {
      --i;
    }
  }
  return i;
}

int32_t IndexOfAddress(const CaptureInfo& info, int32_t reference, uint32_t a) {
  int64_t idx = static_cast<int64_t>(a) + (static_cast<int64_t>(reference) -
                                           static_cast<int64_t>(info.ring[reference].address));
  // One addition or subtraction of the capacity for any address the instrument
  // can report; the remainder also keeps a nonsense address inside the ring.
  idx %= kCaptureCapacity;
  if (idx < 0) idx += kCaptureCapacity;
  return FindItemHead(info, static_cast<int32_t>(idx));
}

bool UsesWideRecords(const settings::MeasurementSettings& s) {
  if (s.protocol == settings::kSpi || s.protocol == settings::kI2c ||
      s.protocol == settings::kModbus)
    return true;
  return s.lineCorrelation != 0;
}

void TakeOverSettings(CaptureInfo& info, const settings::MeasurementSettings& live) {
  auto& s = info.settings;
  s.model = live.model;
  s.protocol = live.protocol;
  s.variant = live.variant;
  s.lineInterface = live.lineInterface;
  s.operatingMode = live.operatingMode;
  s.baudRate = live.baudRate;
  s.charFormat = live.charFormat;
  s.lineOptions = live.lineOptions;
  s.ttlLevel = live.ttlLevel;
  s.spiOptions = live.spiOptions;
  s.i2cOptions = live.i2cOptions;
  s.modbusOptions = live.modbusOptions;
  s.i2cAddress = live.i2cAddress;
  s.idleDisplay = live.idleDisplay;
  s.idleDisplayKind = live.idleDisplayKind;
  s.timeStampDisplay = live.timeStampDisplay;
  s.frameGapTime = live.frameGapTime;
  s.frameCodes = live.frameCodes;
  s.laEnabled = live.laEnabled;
  s.laSpare = live.laSpare;
  s.laSampleRate = live.laSampleRate;
  s.laRange = live.laRange;
  s.laTriggerSource = live.laTriggerSource;
  s.laTriggerCount = live.laTriggerCount;
  for (int k = 0; k < 12; ++k) s.laLineConditions[k] = live.laLineConditions[k];
  s.lineCorrelation = live.lineCorrelation;
  // The chart counts the live display choice against the capture's lines.
  info.shownLineCount = settings::ShownLineCount(s.protocol, s.lineInterface, live.displayLines,
                                                 s.lineAvailability);
  info.wideRecords = UsesWideRecords(s);
}

}  // namespace lmr::capture
