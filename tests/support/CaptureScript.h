// Hand-made captures for tests: the generator's settings for a protocol, then
// records appended one by one as the instrument would have recorded them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "capture/CaptureGenerator.h"
#include "capture/CaptureStore.h"
#include "search/CheckCodes.h"

namespace lmr::test {

class CaptureScript {
 public:
  // An empty capture of `protocol` with the generator's settings (MODBUS: RTU).
  CaptureScript(capture::CaptureInfo& info, int32_t protocol) : info_(info) {
    capture::GeneratorOptions o;
    o.protocol = protocol;
    o.records = 0;
    capture::GenerateCapture(info, o);
  }

  capture::CaptureInfo& Info() { return info_; }
  int32_t Next() const { return info_.last < 0 ? 0 : capture::NextIndex(info_.last); }

  // One data record; `dir` 0 SD, 1 RD.
  CaptureScript& Data(int dir, uint8_t byte, uint32_t frameCode = 0, bool rowBreak = false,
                      uint32_t lo = 0) {
    const uint32_t hi = ((1u + static_cast<uint32_t>(dir)) << 12) | (frameCode << 9) |
                        (rowBreak ? 0x100u : 0u) | byte;
    return Put(hi, lo);
  }
  CaptureScript& Bytes(int dir, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) Data(dir, b);
    return *this;
  }
  CaptureScript& Text(int dir, const std::string& text) {
    for (char c : text) Data(dir, static_cast<uint8_t>(c));
    return *this;
  }
  CaptureScript& Error(int dir, uint32_t code) {
    return Put(((3u + static_cast<uint32_t>(dir)) << 12) | code, 0);
  }
  // An idle item of `value` steps of unit `unit` (1 ms by default).
  CaptureScript& Idle(uint32_t value, uint32_t unit = 1) {
    Put((capture::kKindIdleHead << 12) | (unit << 8) | (value >> 24), 0);
    Put((capture::kKindIdleCont << 12) | ((value >> 12) & 0xFFF), 0);
    return Put((capture::kKindIdleCont << 12) | (value & 0xFFF), 0);
  }
  CaptureScript& Condition(uint32_t code) {
    return Put((capture::kKindI2cCondition << 12) | code, 0);
  }
  CaptureScript& LineChange(uint32_t before, uint32_t after) {
    return Put((capture::kKindLineChange << 12) | (before & 0xFFF), after);
  }
  // A MODBUS RTU frame with its CRC; `mark` 4 or 5 marks the last two bytes
  // as the instrument does, `badCrc` spoils the check.
  CaptureScript& Rtu(int dir, std::vector<uint8_t> frame, uint32_t mark = 0, bool badCrc = false) {
    auto cells = search::CheckCells(search::kCheckCrc16, frame);
    if (badCrc) cells[0] ^= 0x5A;
    frame.push_back(cells[0]);
    frame.push_back(cells[1]);
    for (size_t i = 0; i < frame.size(); ++i) Data(dir, frame[i], i + 2 >= frame.size() ? mark : 0);
    return *this;
  }
  // A MODBUS ASCII frame: colon, hex pairs, LRC, CR LF.
  CaptureScript& Ascii(int dir, const std::vector<uint8_t>& frame, bool badLrc = false) {
    auto lrc = search::CheckCells(search::kCheckLrc, frame);
    if (badLrc) lrc[1] = lrc[1] == '0' ? '1' : '0';
    std::string text = ":";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (uint8_t b : frame) {
      text += kHex[b >> 4];
      text += kHex[b & 15];
    }
    text += static_cast<char>(lrc[0]);
    text += static_cast<char>(lrc[1]);
    return Text(dir, text + "\r\n");
  }

 private:
  CaptureScript& Put(uint32_t hi, uint32_t lo) {
    capture::Append(info_, (hi << 16) | (lo & 0xFFFF), 0);
    return *this;
  }
  capture::CaptureInfo& info_;
};

}  // namespace lmr::test
