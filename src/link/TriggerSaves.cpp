// Trigger-save slots: placing a reported range in the ring and handing it on
// once it is stored.
#include "link/TriggerSaves.h"

namespace lmr::link {

using capture::CaptureInfo;
using capture::kCaptureCapacity;

namespace {
int32_t IntoRing(int64_t i) {
  if (i < 0) i += kCaptureCapacity;
  if (i >= kCaptureCapacity) i -= kCaptureCapacity;
  // A nonsense address from a damaged report still lands inside the ring.
  i %= kCaptureCapacity;
  return static_cast<int32_t>(i < 0 ? i + kCaptureCapacity : i);
}

// The store holds index `i` (taking the wrap into account).
bool Reached(const CaptureInfo& info, int32_t i) {
  if (info.Empty()) return false;
  auto dist = [&](int32_t x) {
    return (static_cast<int64_t>(x) - info.first + kCaptureCapacity) % kCaptureCapacity;
  };
  return dist(i) <= dist(info.last);
}
}  // namespace

void RecordTriggerRange(const CaptureInfo& info, const TriggerReport& report,
                        TriggerSaveSlots& slots) {
  if (report.trigger < 0 || report.trigger >= static_cast<int>(slots.size())) return;
  TriggerSaveSlot& slot = slots[static_cast<std::size_t>(report.trigger)];
  if (!slot.Free()) return;
  if (info.Empty()) {
    slot.start = IntoRing(report.start);
    slot.end = IntoRing(report.end);
  } else {
    int64_t d = static_cast<int64_t>(info.last) - info.ring[info.last].address;
    slot.start = capture::FindItemHead(info, IntoRing(report.start + d));
    slot.end = IntoRing(report.end + d);
  }
  slot.ready = true;
}

void CheckTriggerSaves(const CaptureInfo& info, TriggerSaveSlots& slots,
                       const AutoSaveRequest& save) {
  for (TriggerSaveSlot& slot : slots) {
    if (slot.Free() || !Reached(info, slot.start) || !Reached(info, slot.end)) continue;
    switch (capture::Kind(info, slot.end)) {
      case capture::kKindSdData:
      case capture::kKindRdData:
      case capture::kKindSdError:
      case capture::kKindRdError:
      case capture::kKindLineChange:
        break;
      default:
        slot.end = capture::NextIndex(slot.end);
        break;
    }
    if (save) save(1, slot.start, slot.end);
    slot = TriggerSaveSlot{};
  }
}

}  // namespace lmr::link
