// The settings dialog's working record and its pages, without a window: the
// pages are filled from the record, collected back in the dialog's order with
// their checks, and reloaded when the protocol or interface changes.
#pragma once

#include <array>
#include <memory>

#include "platform/Prompter.h"
#include "settings/CommunicationPages.h"
#include "settings/CountingPages.h"
#include "settings/LogicPage.h"
#include "settings/MeasurementSettings.h"
#include "settings/TriggerRules.h"
#include "settings/TxList.h"
#include "settings/ViewPage.h"

namespace lmr::settings {

// The transmit page's own copy of the list.
struct TxPage {
  TxEntries entries{};
  std::unique_ptr<TxPool> pool = std::make_unique<TxPool>();
  void Load(const MeasurementSettings& s);
  void Store(MeasurementSettings& s) const;
};

class SettingsPages {
public:
  MeasurementSettings settings;
  ProtocolPage protocol;
  ComPage com;
  TxPage tx;
  std::array<TriggerSetting, kTriggerCount> triggers{};
  TimerPage timer;
  CounterPage counter;
  ViewPage view;
  LogicPage logic;

  // The QM-10A has no logic-analyzer page.
  bool HasLogicPage() const { return settings.model != kModel10A; }
  // Rebuilds the line tables of `settings` and fills every page from it.
  void LoadPages();
  // Checks and stores every page in the dialog's order. False when a page
  // rejected a value; that page's fields keep their previous values.
  bool CollectPages(platform::Prompter& prompter);
  // The same into another record (for comparing the pages with a record).
  bool CollectInto(MeasurementSettings& target, platform::Prompter& prompter) const;
  // True when storing the pages would change `record`.
  bool PagesDiffer(const MeasurementSettings& record) const;
  // The protocol combo chose entry `index`.
  void ChangeProtocol(int index, platform::Prompter& prompter);
  // The interface combo chose entry `index` of the communication page.
  void ChangeInterface(int index);
  // "初期化": the model's defaults on every page.
  void Reset();

private:
  void ReloadAfterLineChange();
};

}  // namespace lmr::settings
