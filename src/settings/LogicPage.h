// The logic-analyzer page of the settings dialog as a model: sampling, range,
// trigger source and count, the dedicated trigger's line conditions, and the
// "現在値" text that shows the chosen trigger's condition.
#pragma once

#include <array>
#include <string>

#include "platform/Prompter.h"
#include "settings/MeasurementSettings.h"
#include "settings/PageInput.h"

namespace lmr::settings {

inline constexpr const char* kMsgLaCountEmpty = "トリガー回数に誤りがあります";
inline constexpr const char* kMsgLaCountRange = "トリガー回数値が範囲外です。";

// The lineTable index of each 2-bit slot (SD, RD, RS, ER, CS, DR, CD, CI, EX1..EX4).
int LineTableIndexOfSlot(int slot);

// The condition of trigger `source` (1..8) as the page shows it; empty for the
// dedicated trigger (0).
std::string LogicSourceText(const std::array<TriggerSetting, kTriggerCount>& triggers,
                            int source);

struct LogicPage {
  Choices rateItems, rangeItems, sourceItems, lineItems;
  bool enabled = false;
  int rate = 0, range = 0, source = 0;
  std::string triggerCount;  // "%6d"
  std::array<int, kLineCount> lines{};  // by slot, index into lineItems
  std::array<bool, kLineCount> lineShown{};
  std::array<std::string, kLineCount> lineNames;

  void Load(const MeasurementSettings& s);
  bool Collect(MeasurementSettings& s, platform::Prompter& prompter) const;
  bool Validate(platform::Prompter& prompter) const;
};

}  // namespace lmr::settings
