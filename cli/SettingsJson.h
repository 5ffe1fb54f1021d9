// A MeasurementSettings record as JSON, every field under its own name; used by
// the settings commands and by anything that prints a capture's settings.
// Cells are [code, operand] pairs, except the transmit pool `txCells`, which is
// one hexadecimal text of four digits per cell (code, then operand).
#pragma once

#include <nlohmann/json.hpp>

#include "settings/MeasurementSettings.h"

namespace lmr::cli {

nlohmann::ordered_json SettingsToJson(const settings::MeasurementSettings& s);

}  // namespace lmr::cli
