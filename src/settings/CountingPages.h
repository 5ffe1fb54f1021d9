// The timer and counter pages of the settings dialog as models: four set
// values typed as text, their units and start options, and the read-only
// current values.
#pragma once

#include <array>
#include <string>

#include "platform/Prompter.h"
#include "settings/MeasurementSettings.h"
#include "settings/PageInput.h"

namespace lmr::settings {

inline constexpr const char* kMsgTimerEmpty = "タイマー設定値に誤りがあります";
inline constexpr const char* kMsgTimerRange = "タイマー設定値が範囲外です。";
inline constexpr const char* kMsgCounterEmpty = "カウンタ設定値に誤りがあります";
inline constexpr const char* kMsgCounterRange = "カウンタ設定値が範囲外です。";
inline constexpr int64_t kMaxTimerCounterValue = 99999999;

// A current value as the pages show it ("%8d").
std::string CurrentValueText(int32_t value);

struct TimerPage {
  std::array<std::string, kTimerCount> setValues;
  std::array<int, kTimerCount> units{};  // 0 "1秒" .. 3 "0.001秒"
  std::array<bool, kTimerCount> autoStart{};
  std::array<std::string, kTimerCount> current;
  static const Choices& UnitItems();

  void Load(const MeasurementSettings& s);
  // Checks all four edits (one message per bad edit); stores only when all pass.
  bool Collect(MeasurementSettings& s, platform::Prompter& prompter) const;
  bool Validate(platform::Prompter& prompter) const;
};

struct CounterPage {
  std::array<std::string, kCounterCount> setValues;
  std::array<bool, kCounterCount> resetAtStart{};
  std::array<std::string, kCounterCount> current;

  void Load(const MeasurementSettings& s);
  bool Collect(MeasurementSettings& s, platform::Prompter& prompter) const;
  bool Validate(platform::Prompter& prompter) const;
};

}  // namespace lmr::settings
