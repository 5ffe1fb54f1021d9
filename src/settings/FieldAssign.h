// Setting one field of a settings record the way the dialog's pages would: a
// path into the record ("baudRate", "timers[0].setValue", "triggers[2].action")
// with a number is turned into what the user would choose or type on the page
// that edits that field, so the page's choices, rules and messages apply.
#pragma once

#include <string>

#include "platform/Prompter.h"
#include "settings/SettingsPages.h"

namespace lmr::settings {

struct AssignResult {
  bool ok = false;
  // Why the value cannot be set (not a choice the page offers, a field no page
  // edits, an unknown path); empty when a dialog's own check refused it and
  // showed its message through the prompter.
  std::string reason;
};

// Puts `value` into the page (or trigger dialog) that edits `path`. Checks
// that a dialog makes on its OK (frame time, trigger values) run at once; the
// pages' own checks run when the caller collects the pages.
AssignResult AssignField(SettingsPages& pages, const std::string& path, const std::string& value,
                         platform::Prompter& prompter);

}  // namespace lmr::settings
