// The instrument's replies to the polling, decoded without any state: the
// status block, the stop and trigger reports and a data block's address.
#pragma once

#include <cstdint>

#include "capture/CaptureStore.h"
#include "capture/LineState.h"

namespace lmr::link {

// Decodes a "BL" status block into the device status and the line-state
// record; false (nothing changed) when its checksum or length is wrong.
// `idle` receives the line's current idle time in units of 10 ms.
bool DecodeStatusBlock(bool textDialect, const uint8_t* reply, uint32_t n, capture::CDevice& device,
                       capture::LineState& lines, uint32_t& idle);
// The stop report's two hexadecimal digits ("PSS"): 11 ("0B") ended, 10
// measuring; -1 when damaged.
int DecodeStopReport(const uint8_t* reply, uint32_t n);
struct TriggerReport {
  int trigger = 0;
  uint32_t start = 0;
  uint32_t end = 0;
};
// A "PTR" trigger report; false when damaged.
bool DecodeTriggerReport(const uint8_t* reply, uint32_t n, TriggerReport& out);

// The instrument address a data block's first record has; false when the
// header is too short to hold it or (QM-10A, hexadecimal text) a digit is bad.
bool DataBlockAddress(int32_t model, const uint8_t* frame, uint32_t n, uint32_t& address);

}  // namespace lmr::link
