// The settings dialog's pages over its working record.
#include "settings/SettingsPages.h"

#include <algorithm>

namespace lmr::settings {

// Assigning through the pointer copies the record's pool array into the page's own buffer, so
// edits on the page reach the record only through Store.
void TxPage::Load(const MeasurementSettings& s) {
  entries = s.txEntries;
  *pool = s.txCells;
}

void TxPage::Store(MeasurementSettings& s) const {
  s.txEntries = entries;
  s.txCells = *pool;
}

void SettingsPages::LoadPages() {
  // The line tables are rebuilt from the current name style before any page loads, in the same
  // order as ReloadAfterLineChange.
  settings.BuildLineTable(settings.signalNameStyle);
  settings.BuildLineAvailability();
  protocol.Load(settings);
  com.Load(settings);
  tx.Load(settings);
  triggers = settings.triggers;
  timer.Load(settings);
  counter.Load(settings);
  view.Load(settings);
  logic.Load(settings);
}

// Each page runs even after an earlier one failed, because the call comes before `&& ok`. Every
// page therefore shows its own message and stores the values it accepted.
bool SettingsPages::CollectInto(MeasurementSettings& s, platform::Prompter& prompter) const {
  bool ok = true;
  protocol.Store(s);
  ok = com.Collect(s, prompter) && ok;
  tx.Store(s);
  s.triggers = triggers;
  ok = timer.Collect(s, prompter) && ok;
  ok = counter.Collect(s, prompter) && ok;
  ok = view.Collect(s, prompter) && ok;
  // Matches HasLogicPage: the QM-10A's record never takes values from the logic page.
  if (s.model != kModel10A) ok = logic.Collect(s, prompter) && ok;
  return ok;
}

bool SettingsPages::CollectPages(platform::Prompter& prompter) {
  return CollectInto(settings, prompter);
}

// The collect runs with a DiscardingPrompter, so no messages are shown. A rejected value leaves
// the copy's field equal to the record's, so it does not count as a difference.
bool SettingsPages::PagesDiffer(const MeasurementSettings& record) const {
  auto copy = std::make_unique<MeasurementSettings>(record);
  platform::DiscardingPrompter quiet;
  CollectInto(*copy, quiet);
  return !(*copy == record);
}

void SettingsPages::ReloadAfterLineChange() {
  settings.BuildLineTable(settings.signalNameStyle);
  settings.BuildLineAvailability();
  com.Load(settings);
  view.displayLines = settings.displayLines;
  if (HasLogicPage()) logic.Load(settings);
}

void SettingsPages::ChangeProtocol(int index, platform::Prompter& prompter) {
  // The communication page's current edits go into `settings` first, so fields the protocol
  // defaults do not set survive the reload. The result is ignored.
  com.Collect(settings, prompter);
  protocol.selected = std::clamp(index, 0, static_cast<int>(protocol.items.size()) - 1);
  int32_t code = protocol.Selected();
  // SPI and I²C always use TTL; every other protocol is set to RS-232C.
  settings.lineInterface = (code == kSpi || code == kI2c) ? kTtl : kRs232c;
  settings.protocol = code;
  settings.ApplyProtocolDefaults(settings.model, code, settings.lineInterface);
  ReloadAfterLineChange();
}

void SettingsPages::ChangeInterface(int index) {
  // The other choices on the page survive the reload.
  platform::DiscardingPrompter quiet;
  com.Collect(settings, quiet);
  int32_t code = protocol.Selected();
  int32_t iface = CodeAt(com.interfaceItems, index);
  // Under SPI or I²C the interface stays TTL whatever the combo chose.
  if (code == kSpi || code == kI2c) iface = kTtl;
  settings.lineInterface = iface;
  settings.ApplyInterfaceDefaults(settings.model, settings.operatingMode, iface);
  ReloadAfterLineChange();
}

void SettingsPages::Reset() {
  settings.ResetToDefaults(settings.model);
  LoadPages();
}

}  // namespace lmr::settings
