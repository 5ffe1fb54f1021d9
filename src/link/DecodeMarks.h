// The MODBUS frame-mark rule, shared by the scalar item loop of DataBlock.cpp
// and the group loops of the vector levels: which records a mark item names
// and how they take the mark.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "capture/CaptureStore.h"
#include "link/DataBlock.h"

namespace lmr::link {

// Gives record `at` the frame mark: bits 25..27 of its code take the mark and
// its address becomes 0. The instrument's rule rewrites the record after the
// history entry before with a copy of this record's code, which is this very
// record while a frame's records lie next to each other; marking in place
// gives the same result then, and never overwrites a record of the other
// direction, an error, an idle time or a line change that lies between.
// `bits`: the mark already in place (bits 25..27).
inline void MarkBits(capture::CaptureRecord* at, uint64_t bits) {
  // Everything but the frame code (bits 25..27) and the address is kept.
  constexpr uint64_t kKept = ~((uint64_t{7} << 25) | (uint64_t{0xFFFFFFFF} << 32));
  uint64_t record;
  std::memcpy(&record, at, 8);
  record = (record & kKept) | bits;
  std::memcpy(static_cast<void*>(at), &record, 8);
}

inline void MarkRecord(capture::CaptureRecord* at, uint32_t mark) {
  MarkBits(at, uint64_t{mark} << 25);
}

// A direction's history as a mark reads it: the newest data-record indices,
// h0 first, and how many of them a record has set since the reset.
struct HistoryView {
  std::array<int32_t, 4> h;
  int32_t known;
};

// The records a mark names from its direction's history: RTU h2 and h1,
// ASCII h1 and h0 (older first); an entry no record has set since the start
// of the measurement names nothing (-1).
inline std::pair<int32_t, int32_t> MarkedRecords(bool rtu, const HistoryView& v) {
  const std::size_t k = rtu ? 1 : 0;
  return {v.known > static_cast<int32_t>(k + 1) ? v.h[k + 1] : -1,
          v.known > static_cast<int32_t>(k) ? v.h[k] : -1};
}

// The first marked frame since the view last took it is remembered for the
// view's redraw.
inline void RememberMark(ModbusDirectionMarks& m, uint32_t mark, int32_t older, int32_t newer) {
  if (m.state == 0 && newer >= 0) {
    m.remembered = {older, newer};
    m.state = mark == kModbusGoodFrame ? 1 : 2;
  }
}

// Marks the records a direction's history names with a frame's outcome
// (`kModbusGoodFrame` or `kModbusBadFrame`).
inline void MarkDirection(capture::CaptureRecord* ring, ModbusDirectionMarks& m, bool rtu,
                          uint32_t mark, const HistoryView& v) {
  const auto [older, newer] = MarkedRecords(rtu, v);
  if (older >= 0) MarkRecord(ring + older, mark);
  if (newer >= 0) MarkRecord(ring + newer, mark);
  RememberMark(m, mark, older, newer);
}

}  // namespace lmr::link
