// The line-selection dialog "ライン選択" as a model: which of the twelve line
// slots can be chosen for the model, interface and protocol, the note under
// the boxes, and the display-line codes its OK stores.
#pragma once

#include <array>
#include <string>

#include "settings/MeasurementSettings.h"

namespace lmr::settings {

struct LineSelectForm {
  std::array<bool, kLineCount> checked{};  // by slot SD, RD, RS, ER, CS, DR, CD, CI, EX1..EX4
  std::array<bool, kLineCount> enabled{};
  std::array<std::string, kLineCount> names;
  std::string note;
  uint32_t original = 0;

  void Load(int32_t model, int32_t lineInterface, int32_t protocol,
            const std::array<LineName, kLineCount>& lineTable, uint32_t displayLines);
  // OK: slots RS..EX4 become 1 when checked and 0 when not; SD and RD keep their codes.
  uint32_t Result() const;
};

}  // namespace lmr::settings
