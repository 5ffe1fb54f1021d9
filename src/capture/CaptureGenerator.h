// A generator of realistic captures for tests, benchmarks and demonstrations:
// traffic of both directions with idle gaps, date and time stamps, line errors,
// control-line changes and row breaks, as the instrument would have recorded it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "capture/CaptureStore.h"
#include "settings/MeasurementSettings.h"

namespace lmr::capture {

struct GeneratorOptions {
  // Records to produce. More than the ring holds keeps the newest, as a long
  // measurement would.
  int64_t records = 1000;
  int32_t protocol = settings::kAsync;  // ASYNC, SPI, I2C or MODBUS
  // 100, 120, 220 or 320; 0 picks the smallest model that speaks the protocol.
  int32_t model = 0;
  uint64_t seed = 1;
  // Control-line monitoring: line states in every data record and line-change records.
  bool lineStates = false;
  // Logic-analyzer samples travel with the capture (not on the QM-10A).
  bool logic = false;
};

// The smallest model whose instrument speaks `protocol`.
int32_t DefaultModelFor(int32_t protocol);

// Why the options cannot be generated (a model that lacks the protocol or the
// logic analyzer, an unknown model or protocol, a negative count), or nothing.
std::optional<std::string> CheckGeneratorOptions(const GeneratorOptions& options);

// The measurement settings the generated capture is recorded under.
settings::MeasurementSettings GeneratorSettings(const GeneratorOptions& options);

// What was generated, beside the records themselves.
struct GeneratorSummary {
  int64_t sdData = 0;
  int64_t rdData = 0;
  int64_t errors[5] = {};  // per error code
  int64_t idleItems = 0;
  int64_t stampItems = 0;
  int64_t conditions = 0;
  int64_t lineChanges = 0;
};

// Replaces the store and `info` (settings snapshot, flags, device status,
// logic samples, ring control fields) with a generated capture. The same
// options always give the same capture. Options must pass CheckGeneratorOptions.
GeneratorSummary GenerateCapture(CaptureInfo& info, const GeneratorOptions& options);

// Parses "async", "spi", "i2c" or "modbus".
std::optional<int32_t> ProtocolFromName(const std::string& name);

}  // namespace lmr::capture
