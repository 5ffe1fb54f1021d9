// The data-input dialog's modes as the settings pages open them.
#pragma once

#include <cstdint>

#include "platform/Prompter.h"
#include "search/ui/CVkEdit.h"
#include "settings/ui/CQmParameterDlg.h"

namespace lmr::ui {

// Transmit messages of instrument `model`, trigger patterns and single frame
// cells, each edited in the data-input dialog and drawn as `look` says. A
// transmit message opens with the check-code kind `checkKind`, which takes
// the kind chosen when the dialog ends with OK; it must outlive the editors.
SettingsEditors DataInputEditors(platform::Prompter& prompter, int32_t model, CellLook look,
                                 int& checkKind);

}  // namespace lmr::ui
