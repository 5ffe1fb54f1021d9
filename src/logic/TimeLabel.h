// The times of the logic-analyzer view: a number of samples turned into the
// text of the instrument's sampling rate and the unit shown beside the axis.
#pragma once

#include <cstdint>
#include <string>

namespace lmr::logic {

// The time of `samples` sample periods (negative before the trigger) at
// `rate` Hz, in the unit that UnitText gives: "250" at 1 kHz, "-1.5" for
// three samples before the trigger at 2 MHz. A rate the instrument does not
// offer shows the sample count itself.
std::string TimeLabel(int32_t rate, int64_t samples);

// " mSec " or " uSec " for the rates the instrument offers, else "".
std::string UnitText(int32_t rate);

}  // namespace lmr::logic
