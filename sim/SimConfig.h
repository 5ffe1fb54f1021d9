// How the simulated instrument is set up: model, screen, firmware version,
// memory fill and the faults it injects, read from `key=value` pairs
// separated by `;` (the QMSIM environment variable).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "SimExtra.h"

namespace lmr::sim {

// A fault hits the next `count` replies, then each further reply with
// probability `rate`.
struct FaultSpec {
  int count = 0;
  double rate = 0.0;
};

struct SimConfig {
  int32_t model = 120;               // 100, 120, 220 or 320
  int screen = 10;                   // 10 start-up screen, 15, or anything else
  std::string version = "0102.5";    // six characters of firmware version
  std::string formatVersion = "0003";  // four characters of data format version
  int fill = 0;                      // percent of the capture memory holding data
  uint64_t seed = 1;
  int backlight = 5;                 // the backlight level the instrument reports
  bool logic = true;                 // logic-analyzer samples present (not on the QM-10A)
  std::string description = "Vornak USB Device 232H";
  FaultSpec drop;     // one byte of the reply is lost
  FaultSpec corrupt;  // one byte of the reply is damaged
  FaultSpec nak;      // "NAK" instead of the reply
  FaultSpec silent;   // no reply at all
  FaultSpec unplug;   // the device disappears instead of replying
  bool stall = false;  // the device accepts no written bytes
  // Milliseconds from a command until its reply reaches the bridge (the
  // instrument's answer time); replies keep their order, and what is on its
  // way still arrives when the program closes and reopens the device.
  int lagMs = 0;
  SimExtraConfig extra;  // data, files, screen and loader (SimExtra.h)

  // Parses `text`; unknown keys and bad values are reported in `error`.
  static std::optional<SimConfig> Parse(std::string_view text, std::string& error);
  // The configuration from QMSIM, or the defaults (an error is written to stderr).
  static SimConfig FromEnvironment();
};

// Capture blocks the instrument reports at 100 % fill.
inline constexpr int kFullBlockCount = 100;  // "BC" carries the fill percentage

}  // namespace lmr::sim
