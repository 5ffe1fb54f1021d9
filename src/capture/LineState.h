// The document's line-state record: the current state of the twelve signal
// lines as the instrument last reported them, shown by the status bar's line
// panes and toggled for the RS and ER outputs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lmr::capture {

// Entry order of the record (also the order of the status bar's line panes).
// This is neither the settings' slot order nor the line-name table's order.
enum LineStateEntry : int {
  kLineStateSd = 0,
  kLineStateRs,
  kLineStateEr,
  kLineStateRd,
  kLineStateCs,
  kLineStateDr,
  kLineStateCd,
  kLineStateCi,
  kLineStateExt1,
  kLineStateExt2,
  kLineStateExt3,
  kLineStateExt4,
};

inline constexpr int kLineStateCount = 12;

// Values of an entry.
inline constexpr int32_t kLineUnknown = 0;  // no reading
inline constexpr int32_t kLineOn = 1;
inline constexpr int32_t kLineOff = 2;

struct LineState {
  std::array<int32_t, kLineStateCount> entries{};

  int32_t& operator[](int entry) { return entries[static_cast<std::size_t>(entry)]; }
  int32_t operator[](int entry) const { return entries[static_cast<std::size_t>(entry)]; }
  bool operator==(const LineState&) const = default;

  // A new capture forgets the control lines RS, ER, RD, CS, DR, CD and CI;
  // SD and the external lines keep their last reading.
  void ResetControlLines() {
    for (int e : {kLineStateRs, kLineStateEr, kLineStateRd, kLineStateCs, kLineStateDr,
                  kLineStateCd, kLineStateCi})
      entries[static_cast<std::size_t>(e)] = kLineUnknown;
  }

  // The RS or ER output toggles: on becomes off, anything else becomes on.
  void Toggle(int entry) {
    int32_t& v = entries[static_cast<std::size_t>(entry)];
    v = v == kLineOn ? kLineOff : kLineOn;
  }
};

// The line-state record's entry for each settings slot (SD, RD, RS, ER, CS,
// DR, CD, CI, EX1..EX4).
inline constexpr std::array<int, kLineStateCount> kLineStateOfSlot{
    kLineStateSd, kLineStateRd, kLineStateRs,   kLineStateEr,   kLineStateCs,   kLineStateDr,
    kLineStateCd, kLineStateCi, kLineStateExt1, kLineStateExt2, kLineStateExt3, kLineStateExt4};

}  // namespace lmr::capture
