// Small captures built record by record in the process-wide store, for the
// search and export tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "capture/CaptureStore.h"
#include "settings/MeasurementSettings.h"

namespace lmr::test {

namespace rec {

inline uint32_t Code(uint32_t hi, uint32_t lo = 0) { return hi << 16 | (lo & 0xFFFF); }

// A data or error record; `rowBreak` sets the record's row-break flag.
inline uint32_t Sd(uint8_t b, uint32_t lo = 0, bool rowBreak = false) {
  return Code(1u << 12 | (rowBreak ? 0x100u : 0u) | b, lo);
}
inline uint32_t Rd(uint8_t b, uint32_t lo = 0, bool rowBreak = false) {
  return Code(2u << 12 | (rowBreak ? 0x100u : 0u) | b, lo);
}
inline uint32_t SdErr(uint8_t e, uint32_t lo = 0) { return Code(3u << 12 | e, lo); }
inline uint32_t RdErr(uint8_t e, uint32_t lo = 0) { return Code(4u << 12 | e, lo); }
inline uint32_t Cond(uint8_t c, uint32_t lo = 0) { return Code(9u << 12 | c, lo); }
inline uint32_t LineChange(uint32_t first, uint32_t second) {
  return Code(11u << 12 | (first & 0xFFF), second);
}

// The three records of an idle item of value `v` in unit code `unit`.
inline std::vector<uint32_t> Idle(uint32_t unit, uint32_t v, uint32_t lo = 0) {
  return {Code(5u << 12 | (unit & 0xF) << 8 | ((v >> 24) & 0xFF), lo),
          Code(6u << 12 | ((v >> 12) & 0xFFF), lo), Code(6u << 12 | (v & 0xFFF), lo)};
}

// The four records of a stamp item. Fields are BCD as the instrument writes
// them (0x12 for 12). Formats 1, 3, 4 carry the year and no hundredths;
// formats 2 and 5 carry hundredths and no year.
struct Stamp {
  uint32_t format = 1;
  uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
};
inline std::vector<uint32_t> StampRecords(const Stamp& s, uint32_t lo = 0) {
  uint32_t h0, h1, h2, h3;
  if (s.format == 2 || s.format == 5) {
    h0 = s.format << 8 | (s.month & 0x3F) << 2 | ((s.day >> 4) & 3);
    h1 = (s.day & 0xF) << 8 | (s.hour & 0x3F) << 2 | ((s.minute >> 5) & 3);
    h2 = (s.minute & 0x1F) << 7 | (s.second & 0x7F);
    h3 = (s.hundredths & 0xFF) << 4;
  } else {
    h0 = (s.format & 0xF) << 8 | (s.year & 0xFF);
    h1 = (s.month & 0x3F) << 6 | (s.day & 0x3F);
    h2 = (s.hour & 0x3F) << 6 | ((s.minute >> 1) & 0x3F);
    h3 = (s.minute & 1) << 11 | (s.second & 0x7F) << 4;
  }
  return {Code(7u << 12 | h0, lo), Code(8u << 12 | h1, lo), Code(8u << 12 | h2, lo),
          Code(8u << 12 | h3, lo)};
}

}  // namespace rec

// charFormat words: data bits, stop bits, parity.
inline constexpr uint16_t kFormat8N1 = 8 | 1 << 4 | 1 << 9;
inline constexpr uint16_t kFormat7E2 = 7 | 2 << 4 | 2 << 6 | 1 << 9;

// The line a small capture was recorded on: what its record times depend on.
struct Line {
  int32_t protocol = settings::kAsync;
  int32_t baud = 9600;
  uint16_t charFormat = kFormat8N1;
  uint16_t modbusOptions = 0;
  int32_t idleDisplay = 1;
  void ApplyTo(settings::MeasurementSettings& s) const {
    s.protocol = protocol;
    s.baudRate = baud;
    s.charFormat = charFormat;
    s.modbusOptions = modbusOptions;
    s.idleDisplay = idleDisplay;
  }
};

// A sequence of record words, appended one item after another.
class Records {
 public:
  Records& Add(uint32_t code) {
    codes.push_back(code);
    return *this;
  }
  Records& Add(const std::vector<uint32_t>& item) {
    codes.insert(codes.end(), item.begin(), item.end());
    return *this;
  }
  Records& Add(std::initializer_list<uint32_t> items) {
    codes.insert(codes.end(), items.begin(), items.end());
    return *this;
  }
  std::vector<uint32_t> codes;
};

// A store of the test's own, loaded with records.
class StoreFixture {
 public:
  StoreFixture() = default;
  StoreFixture(const StoreFixture&) = delete;
  StoreFixture& operator=(const StoreFixture&) = delete;

  // An unwrapped store holding exactly `codes` from index 0.
  void Load(const std::vector<uint32_t>& codes) {
    capture::Clear(info);
    for (uint32_t c : codes) capture::Append(info, c, 0);
    capture::FinishBatch(info);
  }
  void Load(const Records& r) { Load(r.codes); }

  // A full ring whose newest record is at `last`; every record is kind 0
  // until Put.
  void MakeWrapped(int32_t last) {
    capture::Clear(info);
    info.wrapped = true;
    info.last = last;
    info.first = capture::NextIndex(last);
  }
  // Writes `codes` from `index` on, stepping with the ring's successor.
  void Put(int32_t index, const std::vector<uint32_t>& codes) {
    for (uint32_t c : codes) {
      info.ring[index] = {c, 0};
      index = capture::NextIndex(index);
    }
  }

  capture::CaptureInfo info;
};

}  // namespace lmr::test
