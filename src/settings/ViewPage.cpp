// The view page and the frame dialog.
#include "settings/ViewPage.h"

#include <fmt/format.h>

namespace lmr::settings {

namespace {
// timeStampDisplay by [date][time].
constexpr int32_t kStampCodes[2][3] = {{0, 4, 5}, {3, 1, 2}};
}  // namespace

int32_t TimeStampCode(int date, int time) {
  // Out-of-range combo indexes give 0. For example, date 1 with time 2 gives 2.
  if (date < 0 || date > 1 || time < 0 || time > 2) return 0;
  return kStampCodes[date][time];
}

void SplitTimeStamp(int32_t code, int& date, int& time) {
  // The loops stop with `date` and `time` on the first match. A code not in the table falls
  // through to 0 and 0.
  for (date = 0; date < 2; ++date)
    for (time = 0; time < 3; ++time)
      if (kStampCodes[date][time] == code) return;
  date = 0;
  time = 0;
}

void FrameForm::Load(const MeasurementSettings& s) {
  model = s.model;
  protocol = s.protocol;
  gapTime = fmt::format("{:5d}", s.frameGapTime);
  codes = s.frameCodes;
}

std::string FrameForm::UnitText() const {
  return model == kModel10A ? "ｘ0.001秒 (0～99999)" : "ｘ0.0001秒 (0～60000)";
}

std::array<std::string, 4> FrameForm::Labels() const {
  std::string sd = "ＳＤ　";
  std::string rd = "ＲＤ　";
  if (protocol == kSpi) {
    sd = "ＳＤＯ ";
    rd = "ＳＤＩ ";
  } else if (protocol == kI2c) {
    sd = "ＳＤＡ ";
    // I²C has no receive line, so the two RD labels come out empty.
    rd = "";
  }
  auto label = [](const std::string& line, const char* what) {
    return line.empty() ? std::string() : line + what;
  };
  return {label(sd, "開始コード"), label(sd, "終了コード"), label(rd, "開始コード"),
          label(rd, "終了コード")};
}

bool FrameForm::Validate(platform::Prompter& prompter) const {
  int32_t limit = TraitsOf(model).frameGapLimit;
  // The message carries the model's limit. For example, a limit of 60000 gives "設定値は
  // 0以上、60000以下です。".
  std::string range = fmt::format("設定値は{:5d}以上、{:5d}以下です。", 0, limit);
  return ReadNumber(gapTime, {0, limit, kMsgValueEmpty, range.c_str()}, prompter).has_value();
}

bool FrameForm::Collect(MeasurementSettings& s, platform::Prompter& prompter) const {
  // A rejected time returns before anything is stored, so the codes are not stored either.
  if (!Validate(prompter)) return false;
  // The text is parsed again only after Validate accepted it.
  s.frameGapTime = static_cast<int32_t>(ParseUnsigned(gapTime));
  s.frameCodes = codes;
  return true;
}

void ViewPage::Load(const MeasurementSettings& s) {
  const ModelTraits& traits = TraitsOf(s.model);
  // The lists are rebuilt on every Load from the model's traits, so combo indexes always refer to
  // the current model's lists.
  displayModeItems = {{"連続", 0}, {"フレーム", 1}};
  // The list is not in code order: index 1 "0.1秒" is code 3.
  idleItems = {{"無し", 0}, {"0.1秒", 3}, {"0.01秒", 2}, {"0.001秒", 1}};
  if (traits.idleTenthMillisecond) idleItems.push_back({"0.0001秒", 4});
  idleKindItems = {{"アイドル", 0}};
  if (traits.dataPlusIdle) idleKindItems.push_back({"データ+アイドル", 1});
  dateItems = {{"無し", 0}, {"有り", 1}};
  timeItems = {{"無し", 0}, {"1秒", 1}, {"0.01秒", 2}};
  yesNoItems = {{"無し", 0}, {"有り", 1}};
  drawStyleItems = {{"線型", 0}, {"塗込型", 1}};
  keyModeItems = {{"１段", 0}, {"２段", 1}};
  charSizeItems = {{"標準", 0}, {"小", 1}};
  nameStyleItems = {{"３文字", 0}, {"２文字", 1}};
  dimItems = {{"なし", 0}, {"30秒", 1}, {"1分", 2}, {"2分", 3}, {"5分", 4}, {"10分", 5}};

  // IndexOfCode turns each record code into its position in the list just built.
  displayMode = IndexOfCode(displayModeItems, s.displayMode);
  idle = IndexOfCode(idleItems, s.idleDisplay);
  idleKind = IndexOfCode(idleKindItems, s.idleDisplayKind);
  SplitTimeStamp(s.timeStampDisplay, date, time);
  lineCorrelation = IndexOfCode(yesNoItems, s.lineCorrelation);
  drawStyle = IndexOfCode(drawStyleItems, s.lineDrawStyle);
  keyMode = IndexOfCode(keyModeItems, s.keyMode);
  charSize = IndexOfCode(charSizeItems, s.charSize);
  nameStyle = IndexOfCode(nameStyleItems, s.signalNameStyle);
  touchBuzzer = IndexOfCode(yesNoItems, s.touchBuzzer);
  dim = IndexOfCode(dimItems, s.backlightDim);
  backlightOff = fmt::format("{:4d}", s.backlightOff);
  // These pass through unchanged here; the frame and line-selection dialogs edit them.
  frameGapTime = s.frameGapTime;
  frameCodes = s.frameCodes;
  displayLines = s.displayLines;
}

bool ViewPage::Validate(platform::Prompter& prompter) const {
  return ReadNumber(backlightOff, {0, 250, kMsgBacklightEmpty, kMsgBacklightRange}, prompter)
      .has_value();
}

bool ViewPage::Collect(MeasurementSettings& s, platform::Prompter& prompter) const {
  // Nothing is stored when the backlight time is rejected.
  if (!Validate(prompter)) return false;
  s.displayMode = CodeAt(displayModeItems, displayMode);
  s.idleDisplay = CodeAt(idleItems, idle);
  s.idleDisplayKind = CodeAt(idleKindItems, idleKind);
  // The two combos are combined back into one code through the same table SplitTimeStamp searched.
  s.timeStampDisplay = TimeStampCode(date, time);
  s.lineCorrelation = static_cast<uint16_t>(CodeAt(yesNoItems, lineCorrelation));
  s.lineDrawStyle = static_cast<uint16_t>(CodeAt(drawStyleItems, drawStyle));
  s.keyMode = CodeAt(keyModeItems, keyMode);
  s.charSize = CodeAt(charSizeItems, charSize);
  s.signalNameStyle = CodeAt(nameStyleItems, nameStyle);
  s.touchBuzzer = CodeAt(yesNoItems, touchBuzzer);
  s.backlightDim = CodeAt(dimItems, dim);
  // The value was accepted as 0..250, so it fits the byte.
  s.backlightOff = static_cast<uint8_t>(ParseUnsigned(backlightOff));
  s.frameGapTime = frameGapTime;
  s.frameCodes = frameCodes;
  s.displayLines = displayLines;
  return true;
}

}  // namespace lmr::settings
