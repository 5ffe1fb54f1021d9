// The view page of the settings dialog and its frame dialog as models: the
// display choices for the model, the date and time combination of the stamp
// display, the backlight edit, and the frame detection time and codes.
#pragma once

#include <array>
#include <string>

#include "platform/Prompter.h"
#include "settings/MeasurementSettings.h"
#include "settings/PageInput.h"

namespace lmr::settings {

inline constexpr const char* kMsgBacklightEmpty = "バックライト自動消灯　設定値に誤りがあります";
inline constexpr const char* kMsgBacklightRange =
    "バックライト自動消灯　設定値が範囲外です(0～250)。";
inline constexpr const char* kMsgValueEmpty = "設定値に誤りがあります";

// timeStampDisplay from the date combo (0 "無し", 1 "有り") and the time combo
// (0 "無し", 1 "1秒", 2 "0.01秒"), and back.
int32_t TimeStampCode(int date, int time);
void SplitTimeStamp(int32_t code, int& date, int& time);

// The frame dialog "フレーム詳細".
struct FrameForm {
  int32_t model = kModel12A;
  int32_t protocol = kAsync;
  std::string gapTime;  // "%5d"
  std::array<FrameCode, 4> codes{};  // SD start, SD end, RD start, RD end

  void Load(const MeasurementSettings& s);
  // "ｘ0.001秒 (0～99999)" on the QM-10A, "ｘ0.0001秒 (0～60000)" on the others.
  std::string UnitText() const;
  // Labels of the four code fields in the order SD start, SD end, RD start, RD end.
  std::array<std::string, 4> Labels() const;
  // Validates the detection time and stores it with the codes.
  bool Collect(MeasurementSettings& s, platform::Prompter& prompter) const;
  bool Validate(platform::Prompter& prompter) const;
};

struct ViewPage {
  Choices displayModeItems, idleItems, idleKindItems, dateItems, timeItems, yesNoItems,
      drawStyleItems, keyModeItems, charSizeItems, nameStyleItems, dimItems;
  int displayMode = 0, idle = 0, idleKind = 0, date = 0, time = 0, lineCorrelation = 0,
      drawStyle = 0, keyMode = 0, charSize = 0, nameStyle = 0, touchBuzzer = 0, dim = 0;
  std::string backlightOff;  // "%4d"
  // Edited by the frame and line-selection dialogs.
  int32_t frameGapTime = 0;
  std::array<FrameCode, 4> frameCodes{};
  uint32_t displayLines = 0;

  void Load(const MeasurementSettings& s);
  bool Collect(MeasurementSettings& s, platform::Prompter& prompter) const;
  bool Validate(platform::Prompter& prompter) const;
};

}  // namespace lmr::settings
