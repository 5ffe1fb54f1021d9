// Frame silences of asynchronous lines.
#include "decode/CharacterTime.h"

#include "capture/TimeIndex.h"

namespace lmr::decode {

// The silence in nanoseconds, or 0 when capture::CharacterTime yields no character time.
int64_t ModbusSilenceNs(const settings::MeasurementSettings& s) {
  const auto character = capture::CharacterTime(s);
  if (!character) return 0;
  if (s.baudRate > 19200) return 1750000;
  // Seven character times halved give the 3.5 characters.
  return character->Nanoseconds(7) / 2;
}

int64_t FrameGapNs(const settings::MeasurementSettings& s) {
  // A frameGapTime of 5 gives 5 ms on kModel10A and 0.5 ms otherwise; zero or negative gives 0.
  const int64_t step = s.model == settings::kModel10A ? 1000000 : 100000;
  return static_cast<int64_t>(s.frameGapTime > 0 ? s.frameGapTime : 0) * step;
}

}  // namespace lmr::decode
