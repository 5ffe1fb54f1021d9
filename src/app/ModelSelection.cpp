// Button ↔ model code of the model selection.
#include "app/ModelSelection.h"

#include "settings/MeasurementSettings.h"

namespace lmr::app {

// The indexes 0 to 2 match the cases of ModelForSelection, so a button turned into a model and
// back gives the same index.
int SelectionForModel(int32_t model) {
  switch (model) {
    case settings::kModel10A:
      return 0;
    case settings::kModel12A:
      return 1;
    case settings::kModel32A:
      return 2;
    default:
      return -1;
  }
}

// A selection of −1 (no button) or any other index outside 0–2 returns `current` unchanged.
int32_t ModelForSelection(int selection, int32_t current) {
  switch (selection) {
    case 0:
      return settings::kModel10A;
    case 1:
      return settings::kModel12A;
    case 2:
      return settings::kModel32A;
    default:
      return current;
  }
}

}  // namespace lmr::app
