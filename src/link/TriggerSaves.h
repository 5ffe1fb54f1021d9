// Trigger saves: the ranges the instrument's trigger reports name, kept per
// trigger until the store holds them and then handed to the automatic save.
#pragma once

#include <array>
#include <cstdint>

#include "capture/CaptureStore.h"
#include "link/DataBlock.h"
#include "link/MonitorReplies.h"

namespace lmr::link {

// One trigger's pending save range.
struct TriggerSaveSlot {
  int32_t start = -1;
  int32_t end = -1;
  bool ready = false;
  bool Free() const { return start < 0; }
};
using TriggerSaveSlots = std::array<TriggerSaveSlot, 8>;

// Places a trigger report's range in the ring; a slot in use ignores it.
void RecordTriggerRange(const capture::CaptureInfo& info, const TriggerReport& report,
                        TriggerSaveSlots& slots);
// Hands every slot whose range the store has reached to `save` (kind 1) and frees it.
void CheckTriggerSaves(const capture::CaptureInfo& info, TriggerSaveSlots& slots,
                       const AutoSaveRequest& save);

}  // namespace lmr::link
