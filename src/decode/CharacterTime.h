// How long one character takes on an asynchronous line, and the silence that
// ends a MODBUS RTU frame.
#pragma once

#include <cstdint>

#include "settings/MeasurementSettings.h"

namespace lmr::decode {

// Bits of one character on the line: start bit, data bits, parity bit (when
// parity is on) and stop bits. MODBUS captures take the data bits from the
// frame kind (8 RTU, 7 ASCII) and the parity from `modbusOptions`, with the
// one stop bit that MODBUS adds when parity is on and two without, so that an
// RTU character is always 11 bits; the other protocols read `charFormat`.
int CharacterBits(const settings::MeasurementSettings& s);

// One character time in nanoseconds at the capture's `baudRate`; 0 when the
// speed is unknown (0 or negative).
int64_t CharacterTimeNs(const settings::MeasurementSettings& s);

// The silence that ends a MODBUS RTU frame: 3.5 character times, and a fixed
// 1.75 ms above 19200 bit/s where the line's timers cannot go finer.
int64_t ModbusSilenceNs(const settings::MeasurementSettings& s);

// The `frameGapTime` setting in nanoseconds (0.001 s steps on the QM-10A,
// 0.0001 s on the other models).
int64_t FrameGapNs(const settings::MeasurementSettings& s);

}  // namespace lmr::decode
