// Character time and frame silences of asynchronous lines.
#include "decode/CharacterTime.h"

namespace lmr::decode {

int CharacterBits(const settings::MeasurementSettings& s) {
  if (s.protocol == settings::kModbus) {
    const bool rtu = (s.modbusOptions & 3u) == 1u;
    const bool parity = ((s.modbusOptions >> 2) & 7u) != 0;
    return 1 + (rtu ? 8 : 7) + (parity ? 1 + 1 : 2);
  }
  const unsigned data = settings::DataBitsOf(s.charFormat);
  const unsigned stop = settings::StopBitsOf(s.charFormat);
  const bool parity = settings::ParityOf(s.charFormat) != 0;
  return 1 + static_cast<int>(data == 7 ? 7 : 8) + (parity ? 1 : 0) +
         static_cast<int>(stop == 2 ? 2 : 1);
}

int64_t CharacterTimeNs(const settings::MeasurementSettings& s) {
  if (s.baudRate <= 0) return 0;
  return static_cast<int64_t>(CharacterBits(s)) * 1000000000 / s.baudRate;
}

int64_t ModbusSilenceNs(const settings::MeasurementSettings& s) {
  if (s.baudRate > 19200) return 1750000;
  return CharacterTimeNs(s) * 7 / 2;
}

int64_t FrameGapNs(const settings::MeasurementSettings& s) {
  const int64_t step = s.model == settings::kModel10A ? 1000000 : 100000;
  return static_cast<int64_t>(s.frameGapTime > 0 ? s.frameGapTime : 0) * step;
}

}  // namespace lmr::decode
