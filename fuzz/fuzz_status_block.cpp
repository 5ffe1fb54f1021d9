// What the instrument reports while it is polled: the "BL" status block of
// both dialects, the stop report and the trigger report.
#include <cstddef>
#include <cstdint>

#include "link/MonitorReplies.h"
#include "link/TriggerSaves.h"

using namespace lmr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool text = data[0] & 1;
  const uint8_t* reply = data + 1;
  const auto n = static_cast<uint32_t>(size - 1);
  static capture::CDevice device;
  static capture::LineState lines;
  uint32_t idle = 0;
  link::DecodeStatusBlock(text, reply, n, device, lines, idle);
  link::DecodeStopReport(reply, n);
  link::TriggerReport report;
  if (link::DecodeTriggerReport(reply, n, report)) {
    static link::TriggerSaveSlots slots;
    slots = {};
    link::RecordTriggerRange(capture::CaptureInfo{}, report, slots);
  }
  return 0;
}
