// The silences that end a message on an asynchronous line: a MODBUS RTU
// frame's 3.5 characters and the ASYNC frame gap. The character itself is
// the time model's (capture::CharacterTime).
#pragma once

#include <cstdint>

#include "settings/MeasurementSettings.h"

namespace lmr::decode {

// The silence that ends a MODBUS RTU frame: 3.5 character times, and a fixed
// 1.75 ms above 19200 bit/s where the line's timers cannot go finer; 0 when
// the speed is unknown.
int64_t ModbusSilenceNs(const settings::MeasurementSettings& s);

// The `frameGapTime` setting in nanoseconds (0.001 s steps on the QM-10A,
// 0.0001 s on the other models).
int64_t FrameGapNs(const settings::MeasurementSettings& s);

}  // namespace lmr::decode
