// Defaults, per-model rules and derived line tables of the measurement settings.
#include "settings/MeasurementSettings.h"

namespace lmr::settings {

std::string ModelName(int32_t model) {
  switch (model) {
    case kModel10A:
      return "QM-10A";
    case kModel12A:
      return "QM-12A";
    case kModel22A:
      return "QM-22A";
    case kModel32A:
      return "QM-32A";
    default:
      return "NON_MODEL";
  }
}

// Placeholders replaced by the full rules in the settings subsystem's work.
void MeasurementSettings::ResetToDefaults(int32_t m) { model = m; }
void MeasurementSettings::ApplyProtocolDefaults(int32_t, int32_t, int32_t) {}
void MeasurementSettings::ApplyInterfaceDefaults(int32_t, int32_t, int32_t) {}
void MeasurementSettings::BuildLineTable(int32_t style) { signalNameStyle = style; }
void MeasurementSettings::BuildLineAvailability() {}
void MeasurementSettings::Normalize() {}

}  // namespace lmr::settings
