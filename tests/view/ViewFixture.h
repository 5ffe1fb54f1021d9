// Small captures for the view tests: records appended to the shared ring
// through the store, and a data view on a fixed window size.
#pragma once

#include <cstdint>
#include <vector>

#include "capture/CaptureStore.h"
#include "settings/MeasurementSettings.h"

namespace lmr::view::test {

using capture::CaptureInfo;

inline uint32_t Code(uint32_t kind, uint32_t bits12, uint32_t lo = 0) {
  return (kind << 28) | ((bits12 & 0xFFF) << 16) | (lo & 0xFFFF);
}

class CaptureBuilder {
 public:
  explicit CaptureBuilder(CaptureInfo& info) : info_(info) { capture::Clear(info_); }

  CaptureBuilder& Sd(uint32_t b, uint32_t lo = 0, bool rowBreak = false) {
    return Add(Code(1, b | (rowBreak ? 0x100 : 0), lo));
  }
  CaptureBuilder& Rd(uint32_t b, uint32_t lo = 0, bool rowBreak = false) {
    return Add(Code(2, b | (rowBreak ? 0x100 : 0), lo));
  }
  CaptureBuilder& SdError(uint32_t e, uint32_t lo = 0) { return Add(Code(3, e, lo)); }
  CaptureBuilder& RdError(uint32_t e, uint32_t lo = 0) { return Add(Code(4, e, lo)); }
  CaptureBuilder& Condition(uint32_t c, uint32_t lo = 0) { return Add(Code(9, c, lo)); }
  CaptureBuilder& LineChange(uint32_t first, uint32_t second) {
    return Add(Code(11, first, second));
  }
  // A MODBUS data byte with its frame code.
  CaptureBuilder& Modbus(bool sd, uint32_t b, uint32_t frameCode) {
    return Add(Code(sd ? 1 : 2, b | (frameCode << 9)));
  }
  CaptureBuilder& Idle(uint32_t v, uint32_t unit) {
    Add(Code(5, (unit << 8) | (v >> 24)));
    Add(Code(6, (v >> 12) & 0xFFF));
    return Add(Code(6, v & 0xFFF));
  }
  // A format-1 stamp (date and time to the second); fields in BCD.
  CaptureBuilder& Stamp1(uint32_t yy, uint32_t mo, uint32_t dd, uint32_t hh, uint32_t mi,
                         uint32_t ss) {
    Add(Code(7, (1 << 8) | yy));
    Add(Code(8, (mo << 6) | dd));
    Add(Code(8, (hh << 6) | (mi >> 1)));
    return Add(Code(8, ((mi & 1) << 11) | (ss << 4)));
  }
  CaptureBuilder& Add(uint32_t code) {
    capture::Append(info_, code, 0);
    return *this;
  }
  CaptureBuilder& Many(int n, uint32_t code) {
    for (int i = 0; i < n; ++i) Add(code);
    return *this;
  }

 private:
  CaptureInfo& info_;
};

// Places `codes` in the ring so that the store has wrapped: the first record
// lies `beforeEnd` records before the ring's end.
inline void WrappedStore(CaptureInfo& info, const std::vector<uint32_t>& codes, int beforeEnd) {
  capture::Clear(info);
  int32_t i = capture::kCaptureCapacity - beforeEnd;
  info.first = i;
  for (uint32_t c : codes) {
    info.ring[i] = {c, 0};
    info.last = i;
    i = capture::NextIndex(i);
  }
  info.wrapped = true;
}

inline void UseProtocol(CaptureInfo& info, int32_t protocol) {
  info.settings.protocol = protocol;
  info.wideRecords = true;
}

}  // namespace lmr::view::test
