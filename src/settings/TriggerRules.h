// The trigger page and its condition, action and history dialogs as models:
// the row texts, the choices per model, what changing a condition or action
// resets, the line-condition rules, validation, and what each dialog's OK
// copies back into the trigger.
#pragma once

#include <array>
#include <string>

#include "platform/Prompter.h"
#include "settings/MeasurementSettings.h"
#include "settings/PageInput.h"

namespace lmr::settings {

inline constexpr const char* kMsgSettingEmpty = "設定値に誤りがあります";
inline constexpr const char* kMsgSettingRange = "設定値が範囲外です。";
inline constexpr const char* kMsgOutputEmpty = "出力番号に誤りがあります";
inline constexpr const char* kMsgOutputRange = "出力番号が範囲外です。";
inline constexpr const char* kMsgPulseEmpty = "設定時間に誤りがあります";
inline constexpr const char* kMsgPulseRange = "設定時間値が範囲外です。";

// The texts of a trigger row's three buttons.
std::string ConditionText(const TriggerSetting& t);
std::string ActionText(const TriggerSetting& t);
std::string HistoryText(const TriggerSetting& t);

// "文字一致" .. "カウンタ"; the index is the condition code.
const Choices& ConditionItems();
// "ブザー" .. "トリガー", and "外部出力" except on the QM-10A.
Choices ActionItems(int32_t model);

// The trigger's line conditions in the order RTS, DTR, CTS, DSR, DCD, RI,
// EX1..EX4: which exist for the model and interface, and their labels (the
// names of the record's line table).
std::array<bool, 10> TriggerLinesShown(int32_t model, int32_t lineInterface);
std::array<std::string, 10> TriggerLineNames(const MeasurementSettings& s);
// " ＊", " Ｌ", " Ｈ", " ↑", " ↓" (the line codes on every model but the QM-10A).
const Choices& LineConditionItems();
// Sets line `line` to `code`; an edge code sets every other edge back to " ＊".
void SetLineCondition(std::array<uint8_t, 10>& codes, int line, uint8_t code);
// The QM-10A's two check boxes "Ｈ↑" and "Ｌ↓" of a line as its code.
uint8_t EdgeCode(bool rising, bool falling);

// The condition dialog "トリガー　条件".
struct ConditionForm {
  TriggerSetting work;  // pattern, masks, ranges, matchLines, errorMask, line codes
  int condition = 1;
  std::string value;  // idle time, or timer or counter number

  void Load(const TriggerSetting& t);
  // The combo chose `code`; another kind than `original`'s resets the value
  // (idle 1, timer and counter 0).
  void Select(int code, const TriggerSetting& original);
  // OK: stores `condition` and the fields that belong to it; a rejected value
  // keeps the trigger's previous one. False when a value was rejected.
  bool Apply(TriggerSetting& t, platform::Prompter& prompter) const;
};

// The action dialog "トリガー　動作".
struct ActionForm {
  int action = 0;
  std::string text1;  // the first edit of the action's page
  std::string text2;  // the second edit (transmit delay, "＋" range, pulse time)
  int choice = 0;     // the radio buttons (timer, counter, trigger, output)

  void Load(const TriggerSetting& t);
  // The combo chose `code`; another kind than `original`'s resets its values.
  void Select(int code, const TriggerSetting& original);
  bool Apply(TriggerSetting& t, platform::Prompter& prompter) const;
};

// The history dialog "トリガー履歴".
struct HistoryForm {
  bool enabled = false;
  int extra = 0;  // 0 "無し", 1 "タイマー", 2 "カウンタ"
  std::string number;

  void Load(const TriggerSetting& t);
  bool Apply(TriggerSetting& t, platform::Prompter& prompter) const;
};

}  // namespace lmr::settings
