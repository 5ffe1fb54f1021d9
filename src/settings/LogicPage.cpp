// The logic-analyzer page.
#include "settings/LogicPage.h"

#include <fmt/format.h>

namespace lmr::settings {

// Swaps the first two pairs: slot SD reads lineTable[1], RD reads [0], ER reads [4] and CS reads
// [3]. Slots from DR on map to themselves. A slot outside 0..11 falls back to index 0.
int LineTableIndexOfSlot(int slot) {
  static constexpr int kIndex[kLineCount] = {1, 0, 2, 4, 3, 5, 6, 7, 8, 9, 10, 11};
  return slot >= 0 && slot < kLineCount ? kIndex[slot] : 0;
}

// Conditions 4 and 5 show conditionValue + 1, so a stored 0 reads as timer 1 or counter 1. A
// condition code above 5 gives an empty text.
std::string LogicSourceText(const std::array<TriggerSetting, kTriggerCount>& triggers,
                            int source) {
  if (source < 1 || source > kTriggerCount) return "";
  const TriggerSetting& t = triggers[static_cast<size_t>(source - 1)];
  switch (t.condition) {
    case 0:
      return "　文字一致";
    case 1:
      return "　エラー発生";
    case 2:
      return "　制御ライン変化";
    case 3:
      return fmt::format("　アイドル発生： {:6d}", t.conditionValue);
    case 4:
      return fmt::format("　タイマー： {:1d}", t.conditionValue + 1);
    case 5:
      return fmt::format("　カウンター： {:1d}", t.conditionValue + 1);
    default:
      return "";
  }
}

void LogicPage::Load(const MeasurementSettings& s) {
  static constexpr const char* kRateNames[] = {"50M", "20M", "10M", "5M", "2M",
                                               "1M",  "500K", "200K", "100K", "50K",
                                               "20K", "10K", "5K",  "2K",  "1K"};
  const ModelTraits& traits = TraitsOf(s.model);
  rateItems.clear();
  // kRateNames is matched to kLaSampleRates by position, so the two lists must stay in the same
  // order. Rates above the model's laMaxSampleRate are left out of the choices.
  for (size_t i = 0; i < kLaSampleRates.size(); ++i)
    if (kLaSampleRates[i] <= traits.laMaxSampleRate)
      rateItems.push_back({kRateNames[i], kLaSampleRates[i]});
  rangeItems = {{"トリガー前後", 0}, {"トリガー以降", 1}, {"トリガー以前", 2}};
  sourceItems = {{"専用トリガー", 0}};
  static constexpr const char* kDigits[] = {"１", "２", "３", "４", "５", "６", "７", "８"};
  for (int k = 0; k < kTriggerCount; ++k)
    sourceItems.push_back({std::string("トリガー") + kDigits[k], k + 1});
  lineItems = {{" ＊", 0}, {" ０", 1}, {" １", 2}, {" ↑", 3}, {" ↓", 4}};

  // Any non-zero stored value counts as enabled. Collect writes it back as 0xFF.
  enabled = s.laEnabled != 0;
  rate = IndexOfCode(rateItems, s.laSampleRate);
  range = IndexOfCode(rangeItems, s.laRange);
  source = IndexOfCode(sourceItems, s.laTriggerSource);
  triggerCount = fmt::format("{:6d}", s.laTriggerCount);
  for (int slot = 0; slot < kLineCount; ++slot) {
    lines[slot] = IndexOfCode(lineItems, s.laLineConditions[slot]);
    // Only slots whose availability code is 1 are shown. Their names come through the same
    // slot-to-table mapping the line-selection dialog uses.
    lineShown[slot] = SlotCode(s.lineAvailability, slot) == 1;
    lineNames[slot] = s.lineTable[LineTableIndexOfSlot(slot)].name;
  }
}

bool LogicPage::Validate(platform::Prompter& prompter) const {
  // The trigger count must read as 1..999999. An empty or out-of-range entry shows the matching
  // message through the prompter.
  return ReadNumber(triggerCount, {1, 999999, kMsgLaCountEmpty, kMsgLaCountRange}, prompter)
      .has_value();
}

bool LogicPage::Collect(MeasurementSettings& s, platform::Prompter& prompter) const {
  // Validates before touching `s`, so a refused count leaves every field of the record as it was.
  if (!Validate(prompter)) return false;
  s.laEnabled = enabled ? 0xFF : 0;
  s.laSampleRate = CodeAt(rateItems, rate);
  s.laRange = static_cast<int16_t>(CodeAt(rangeItems, range));
  s.laTriggerSource = static_cast<int16_t>(CodeAt(sourceItems, source));
  // Validate has already limited the value to 999999, so the cast to int32_t cannot overflow.
  s.laTriggerCount = static_cast<int32_t>(ParseUnsigned(triggerCount));
  for (int slot = 0; slot < kLineCount; ++slot)
    s.laLineConditions[slot] = static_cast<uint8_t>(CodeAt(lineItems, lines[slot]));
  return true;
}

}  // namespace lmr::settings
