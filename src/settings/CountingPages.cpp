// The timer and counter pages.
#include "settings/CountingPages.h"

#include <fmt/format.h>

namespace lmr::settings {

namespace {

// ReadNumber is called before the && ok, so a failed edit does not skip the remaining ones and
// each bad edit gets its own message.
template <size_t N>
bool CheckAll(const std::array<std::string, N>& texts, const NumberRule& rule,
              platform::Prompter& prompter) {
  bool ok = true;
  for (const auto& t : texts) ok = ReadNumber(t, rule, prompter).has_value() && ok;
  return ok;
}

// Set values accept 0..99999999, each page with its own empty and range messages.
constexpr NumberRule kTimerRule{0, kMaxTimerCounterValue, kMsgTimerEmpty, kMsgTimerRange};
constexpr NumberRule kCounterRule{0, kMaxTimerCounterValue, kMsgCounterEmpty, kMsgCounterRange};

}  // namespace

// Right-aligns the value in eight columns, so 42 shows as six spaces followed by 42.
std::string CurrentValueText(int32_t value) { return fmt::format("{:8d}", value); }

const Choices& TimerPage::UnitItems() {
  static const Choices kItems{{"1秒", 0}, {"0.1秒", 1}, {"0.01秒", 2}, {"0.001秒", 3}};
  return kItems;
}

// Unit codes become combo indexes through UnitItems; any nonzero autoStart counts as on.
void TimerPage::Load(const MeasurementSettings& s) {
  for (int k = 0; k < kTimerCount; ++k) {
    const TimerSetting& t = s.timers[k];
    setValues[k] = std::to_string(t.setValue);
    units[k] = IndexOfCode(UnitItems(), t.unit);
    autoStart[k] = t.autoStart != 0;
    current[k] = CurrentValueText(t.currentValue);
  }
}

bool TimerPage::Validate(platform::Prompter& prompter) const {
  return CheckAll(setValues, kTimerRule, prompter);
}

bool TimerPage::Collect(MeasurementSettings& s, platform::Prompter& prompter) const {
  if (!Validate(prompter)) return false;
  for (int k = 0; k < kTimerCount; ++k) {
    TimerSetting& t = s.timers[k];
    // Reached only after every set value passed ReadNumber under the timer rule.
    t.setValue = static_cast<int32_t>(ParseUnsigned(setValues[k]));
    t.unit = static_cast<int16_t>(CodeAt(UnitItems(), units[k]));
    // On is stored as -1, the value FieldAssign's Flag accepts for autoStart.
    t.autoStart = autoStart[k] ? -1 : 0;
  }
  return true;
}

void CounterPage::Load(const MeasurementSettings& s) {
  for (int k = 0; k < kCounterCount; ++k) {
    const CounterSetting& c = s.counters[k];
    setValues[k] = std::to_string(c.setValue);
    resetAtStart[k] = c.resetAtStart != 0;
    current[k] = CurrentValueText(c.currentValue);
  }
}

bool CounterPage::Validate(platform::Prompter& prompter) const {
  return CheckAll(setValues, kCounterRule, prompter);
}

bool CounterPage::Collect(MeasurementSettings& s, platform::Prompter& prompter) const {
  if (!Validate(prompter)) return false;
  for (int k = 0; k < kCounterCount; ++k) {
    CounterSetting& c = s.counters[k];
    c.setValue = static_cast<int32_t>(ParseUnsigned(setValues[k]));
    // Like autoStart, reset-at-start is stored as -1 when on.
    c.resetAtStart = resetAtStart[k] ? -1 : 0;
  }
  return true;
}

}  // namespace lmr::settings
