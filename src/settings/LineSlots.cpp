// Which control lines a capture's chart shows.
#include "settings/MeasurementSettings.h"

namespace lmr::settings {

// A slot counts only when its code is 1 in both displayLines and availability. SD and RD are never
// counted. A combination not listed, such as TTL with SYNC, leaves n at 0 and gives 0. For
// example, on RS-232C with only RS and CS at code 1 in both fields, the result is 2.
int ShownLineCount(int32_t protocol, int32_t lineInterface, uint32_t displayLines,
                   uint32_t availability) {
  static constexpr int kAll[] = {kSlotRs, kSlotEr,  kSlotCs,  kSlotDr,  kSlotCd,
                                 kSlotCi, kSlotEx1, kSlotEx2, kSlotEx3, kSlotEx4};
  static constexpr int kRsCsEx[] = {kSlotRs, kSlotCs, kSlotEx1, kSlotEx2, kSlotEx3, kSlotEx4};
  static constexpr int kEx[] = {kSlotEx1, kSlotEx2, kSlotEx3, kSlotEx4};
  const int* slots = nullptr;
  int n = 0;
  if (lineInterface == kRs232c) {
    slots = kAll;
    n = 10;
  } else if (lineInterface == kRs422 ||
             (lineInterface == kTtl && (protocol == kAsync || protocol == kModbus))) {
    slots = kRsCsEx;
    n = 6;
  } else if (lineInterface == kTtl && (protocol == kSpi || protocol == kI2c)) {
    slots = kEx;
    n = 4;
  }
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (SlotCode(displayLines, slots[i]) == 1 && SlotCode(availability, slots[i]) == 1) ++count;
  }
  return count;
}

}  // namespace lmr::settings
