// The trigger page's texts and its condition, action and history dialogs.
#include "settings/TriggerRules.h"

#include <fmt/format.h>

namespace lmr::settings {

namespace {

// The general "設定値" messages; every range check in this file uses them except the external
// output's number and pulse time.
constexpr NumberRule Setting(int64_t min, int64_t max) {
  return {min, max, kMsgSettingEmpty, kMsgSettingRange};
}

// Stores `text` through `store` when it passes `rule`.
template <typename Store>
bool Take(const std::string& text, const NumberRule& rule, platform::Prompter& prompter,
          Store store) {
  // `store` runs only for an accepted value, so rejected text leaves the trigger's field as it
  // was.
  auto v = ReadNumber(text, rule, prompter);
  if (!v) return false;
  store(*v);
  return true;
}

// Returning the same action unchanged keeps its values. Another kind clears the values it uses.
// The external output also gets a pulse time of 100. Buzzer (0) and immediate stop (1) change
// nothing. For transmit (4) only actionValue1 is cleared; txNumber is kept.
TriggerSetting WithActionReset(const TriggerSetting& original, int code) {
  TriggerSetting t = original;
  if (code == original.action) return t;
  switch (code) {
    case 2:
    case 3:
    case 4:
      t.actionValue1 = 0;
      break;
    case 5:
    case 6:
    case 7:
    case 8:
      t.actionValue1 = 0;
      t.actionValue2 = 0;
      break;
    case 9:
      t.actionValue1 = 0;
      t.actionValue2 = 0;
      t.actionValue3 = 100;
      break;
    default:
      break;
  }
  return t;
}

}  // namespace

std::string ConditionText(const TriggerSetting& t) {
  switch (t.condition) {
    case 0:
      return "文字一致";
    case 1:
      return "エラー発生";
    case 2:
      return "制御ライン変化";
    case 3:
      return fmt::format("アイドル発生： {:6d}", t.conditionValue);
    case 4:
      // Timer and counter numbers are stored zero-based and shown one-based. For example,
      // conditionValue 0 shows "タイマー： 1".
      return fmt::format("タイマー： {:1d}", t.conditionValue + 1);
    case 5:
      return fmt::format("カウンタ： {:1d}", t.conditionValue + 1);
    default:
      return "";
  }
}

std::string ActionText(const TriggerSetting& t) {
  switch (t.action) {
    case 0:
      return "ブザー";
    case 1:
      return "即停止";
    case 2:
      return fmt::format("遅延時間後停止： {:4d} 秒", t.actionValue1);
    case 3:
      return fmt::format("一定受信後停止： {:4d} 文字", t.actionValue1);
    case 4:
      // txNumber 4 shows "送信： 05".
      return fmt::format("送信： {:02d}", t.txNumber + 1);
    case 5:
      return fmt::format("保存：－{:4d} ：＋{:4d}", t.actionValue1, t.actionValue2);
    case 6:
      return fmt::format("タイマー： {:02d}", t.actionValue1 + 1);
    case 7:
      return fmt::format("カウンタ： {:02d}", t.actionValue1 + 1);
    case 8:
      return fmt::format("トリガー： {:02d}", t.actionValue1 + 1);
    case 9:
      return fmt::format("外部出力： {:02d}", t.actionValue1 + 1);
    default:
      return "";
  }
}

std::string HistoryText(const TriggerSetting& t) {
  // Only the byte 0xFF counts as enabled; any other value shows "□無効".
  return t.historyEnabled == 0xFF ? "■有効" : "□無効";
}

const Choices& ConditionItems() {
  static const Choices kItems{{"文字一致", 0},     {"エラー発生", 1}, {"制御ライン変化", 2},
                              {"アイドル発生", 3}, {"タイマー", 4},   {"カウンタ", 5}};
  return kItems;
}

Choices ActionItems(int32_t model) {
  Choices items{{"ブザー", 0}, {"即停止", 1}, {"遅延時間後停止", 2}, {"一定受信後停止", 3},
                {"送信", 4},   {"保存", 5},   {"タイマー", 6},       {"カウンタ", 7},
                {"トリガー", 8}};
  // "外部出力" keeps code 9 but exists only when the model's traits allow it.
  if (TraitsOf(model).externalOutputAction) items.push_back({"外部出力", 9});
  return items;
}

// RS-232C shows the six modem lines. TTL shows only RTS (0) and CTS (2). Any other interface shows
// none of them. EX1..EX4 follow the model's externalLines whatever the interface.
std::array<bool, 10> TriggerLinesShown(int32_t model, int32_t lineInterface) {
  std::array<bool, 10> shown{};
  bool ex = TraitsOf(model).externalLines;
  switch (lineInterface) {
    case kRs232c:
      for (int i = 0; i < 6; ++i) shown[i] = true;
      break;
    case kTtl:
      shown[0] = true;
      shown[2] = true;
      break;
    default:
      break;
  }
  for (int i = 6; i < 10; ++i) shown[i] = ex;
  return shown;
}

std::array<std::string, 10> TriggerLineNames(const MeasurementSettings& s) {
  // lineTable indexes of RTS, DTR, CTS, DSR, DCD, RI, EX1..EX4.
  static constexpr int kTableIndex[10] = {2, 4, 3, 5, 6, 7, 8, 9, 10, 11};
  std::array<std::string, 10> names;
  // The labels are whatever BuildLineTable last put in the record, so they follow the current name
  // style.
  for (int i = 0; i < 10; ++i) names[i] = s.lineTable[kTableIndex[i]].name;
  return names;
}

const Choices& LineConditionItems() {
  static const Choices kItems{{" ＊", 0}, {" Ｌ", 1}, {" Ｈ", 2}, {" ↑", 3}, {" ↓", 4}};
  return kItems;
}

void SetLineCondition(std::array<uint8_t, 10>& codes, int line, uint8_t code) {
  if (line < 0 || line >= 10) return;
  bool edge = code == 3 || code == 4;
  if (edge)
    for (auto& c : codes)
      if (c == 3 || c == 4) c = 0;
  codes[static_cast<size_t>(line)] = code;
}

// Rising gives 1 and falling gives 2; both checked give 3.
uint8_t EdgeCode(bool rising, bool falling) {
  return static_cast<uint8_t>((rising ? 1 : 0) | (falling ? 2 : 0));
}

void ConditionForm::Load(const TriggerSetting& t) {
  // The whole trigger is kept so that Apply can copy the pattern, mask, error and line fields back
  // from `work`.
  work = t;
  condition = t.condition;
  switch (condition) {
    case 3:
      value = fmt::format("{:6d}", t.conditionValue);
      break;
    case 4:
    case 5:
      value = fmt::format("{:1d}", t.conditionValue + 1);
      break;
    default:
      value.clear();
  }
}

void ConditionForm::Select(int code, const TriggerSetting& original) {
  // The form starts from `work`, not `original`, so pattern and line edits made in the dialog
  // survive a change of kind. For example, original idle 500 switched to timer shows "1";
  // switching back to idle restores 500.
  TriggerSetting shown = work;
  shown.condition = static_cast<uint8_t>(code);
  shown.conditionValue = original.conditionValue;
  if (code != original.condition) {
    if (code == 3) shown.conditionValue = 1;
    if (code == 4 || code == 5) shown.conditionValue = 0;
  }
  Load(shown);
}

// The condition code is stored even when its value is rejected. Only the fields of the chosen kind
// are copied; the others keep the trigger's values.
bool ConditionForm::Apply(TriggerSetting& t, platform::Prompter& prompter) const {
  t.condition = static_cast<uint8_t>(condition);
  auto store = [&t](int64_t v) { t.conditionValue = static_cast<int32_t>(v); };
  // Timer and counter numbers are typed one-based; "3" stores 2.
  auto storeNumber = [&t](int64_t v) { t.conditionValue = static_cast<int32_t>(v - 1); };
  switch (condition) {
    case 0:
      t.pattern = work.pattern;
      t.masks = work.masks;
      t.ranges = work.ranges;
      t.matchLines = work.matchLines;
      return true;
    case 1:
      t.errorMask = work.errorMask;
      return true;
    case 2:
      t.spare1 = work.spare1;
      t.lineConditions = work.lineConditions;
      t.spare2 = work.spare2;
      return true;
    case 3:
      return Take(value, Setting(1, 999999), prompter, store);
    case 4:
    case 5:
      return Take(value, Setting(1, 4), prompter, storeNumber);
    default:
      return true;
  }
}

// Both edits are cleared and the radio reset first, so a kind without edits leaves nothing from
// the previous one.
void ActionForm::Load(const TriggerSetting& t) {
  action = t.action;
  text1.clear();
  text2.clear();
  choice = 0;
  switch (action) {
    case 2:
    case 3:
      text1 = fmt::format("{:4d}", t.actionValue1);
      break;
    case 4:
      // For transmit, the first edit is the one-based entry number and the second is the value in
      // actionValue1.
      text1 = fmt::format("{:4d}", t.txNumber + 1);
      text2 = fmt::format("{:4d}", t.actionValue1);
      break;
    case 5:
      text1 = fmt::format("{:4d}", t.actionValue1);
      text2 = fmt::format("{:4d}", t.actionValue2);
      break;
    case 6:
    case 7:
    case 8:
      text1 = fmt::format("{:1d}", t.actionValue1 + 1);
      choice = t.actionValue2;
      break;
    case 9:
      text1 = fmt::format("{:1d}", t.actionValue1 + 1);
      text2 = fmt::format("{:4d}", t.actionValue3);
      choice = t.actionValue2;
      break;
    default:
      break;
  }
}

void ActionForm::Select(int code, const TriggerSetting& original) {
  // The reset compares against the trigger as it was opened, so choosing its original action again
  // restores that action's values.
  TriggerSetting shown = WithActionReset(original, code);
  shown.action = static_cast<uint8_t>(code);
  Load(shown);
}

// Every edit is checked even after an earlier one fails, because the `Take` call comes before `&&
// ok`. Each bad edit shows its message.
bool ActionForm::Apply(TriggerSetting& t, platform::Prompter& prompter) const {
  t.action = static_cast<uint8_t>(action);
  auto value1 = [&t](int64_t v) { t.actionValue1 = static_cast<int16_t>(v); };
  auto value2 = [&t](int64_t v) { t.actionValue2 = static_cast<int16_t>(v); };
  auto number1 = [&t](int64_t v) { t.actionValue1 = static_cast<int16_t>(v - 1); };
  switch (action) {
    case 2:
    case 3:
      return Take(text1, Setting(0, 9999), prompter, value1);
    case 4: {
      bool ok = Take(text1, Setting(1, 50), prompter,
                     [&t](int64_t v) { t.txNumber = static_cast<uint8_t>(v - 1); });
      return Take(text2, Setting(0, 9999), prompter, value1) && ok;
    }
    case 5: {
      bool ok = Take(text1, Setting(0, 9999), prompter, value1);
      return Take(text2, Setting(0, 9999), prompter, value2) && ok;
    }
    case 6:
    case 7:
    case 8: {
      // Trigger numbers run 1..8; timer and counter numbers run 1..4.
      int64_t top = action == 8 ? 8 : 4;
      // The radio choice is stored before the number is checked, so it is kept even if the number
      // is rejected.
      t.actionValue2 = static_cast<int16_t>(choice);
      return Take(text1, Setting(1, top), prompter, number1);
    }
    case 9: {
      t.actionValue2 = static_cast<int16_t>(choice);
      bool ok = Take(text1, {1, 4, kMsgOutputEmpty, kMsgOutputRange}, prompter, number1);
      return Take(text2, {1, 9999, kMsgPulseEmpty, kMsgPulseRange}, prompter,
                  [&t](int64_t v) { t.actionValue3 = static_cast<int16_t>(v); }) &&
             ok;
    }
    default:
      return true;
  }
}

void HistoryForm::Load(const TriggerSetting& t) {
  // Only 0xFF counts as enabled, as in HistoryText.
  enabled = t.historyEnabled == 0xFF;
  extra = t.historyExtra;
  number = fmt::format("{:1d}", t.historyNumber + 1);
}

bool HistoryForm::Apply(TriggerSetting& t, platform::Prompter& prompter) const {
  t.historyEnabled = enabled ? 0xFF : 0;
  t.historyExtra = static_cast<uint8_t>(extra);
  // The number is read only when history is enabled with a timer or counter. Otherwise
  // historyNumber keeps its previous value.
  if (!enabled || (extra != 1 && extra != 2)) return true;
  return Take(number, Setting(1, 4), prompter,
              [&t](int64_t v) { t.historyNumber = static_cast<int32_t>(v - 1); });
}

}  // namespace lmr::settings
