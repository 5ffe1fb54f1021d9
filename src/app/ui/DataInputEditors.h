// The data-input dialog's modes as the settings pages open them.
#pragma once

#include <cstdint>

#include "platform/Prompter.h"
#include "settings/ui/CQmParameterDlg.h"

namespace lmr::ui {

// Transmit messages of instrument `model`, trigger patterns and single frame
// cells, each edited in the data-input dialog.
SettingsEditors DataInputEditors(platform::Prompter& prompter, int32_t model);

}  // namespace lmr::ui
