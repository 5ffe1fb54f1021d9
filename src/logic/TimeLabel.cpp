// Time labels of the logic-analyzer view.
#include "logic/TimeLabel.h"

#include <fmt/format.h>

#include <cstdlib>

namespace lmr::logic {

namespace {

enum class Unit { kNone, kMilli, kMicro };

// One sampling rate: the sample period as a multiple of 10^-decimals of the
// unit (a 2 MHz period is 5 tenths of a microsecond).
struct RateEntry {
  int32_t rate;
  int64_t periodSteps;
  int decimals;
  Unit unit;
};

constexpr RateEntry kRates[] = {
    {1'000, 1, 0, Unit::kMilli},         {2'000, 5, 1, Unit::kMilli},
    {5'000, 2, 1, Unit::kMilli},         {10'000, 1, 1, Unit::kMilli},
    {20'000, 5, 2, Unit::kMilli},        {50'000, 2, 2, Unit::kMilli},
    {100'000, 1, 2, Unit::kMilli},       {200'000, 5, 0, Unit::kMicro},
    {500'000, 2, 0, Unit::kMicro},       {1'000'000, 1, 0, Unit::kMicro},
    {2'000'000, 5, 1, Unit::kMicro},     {5'000'000, 2, 1, Unit::kMicro},
    {10'000'000, 1, 1, Unit::kMicro},    {20'000'000, 5, 2, Unit::kMicro},
    {50'000'000, 2, 2, Unit::kMicro},
};

const RateEntry* Find(int32_t rate) {
  for (const RateEntry& e : kRates)
    if (e.rate == rate) return &e;
  return nullptr;
}

}  // namespace

std::string TimeLabel(int32_t rate, int64_t samples) {
  const RateEntry* e = Find(rate);
  if (e == nullptr) return fmt::format("{}", samples);
  const int64_t steps = samples * e->periodSteps;
  if (e->decimals == 0) return fmt::format("{}", steps);
  const int64_t scale = e->decimals == 1 ? 10 : 100;
  // The sign is written by hand so that -0.5 keeps it.
  const char* sign = steps < 0 ? "-" : "";
  const int64_t whole = std::llabs(steps) / scale;
  const int64_t fraction = std::llabs(steps) % scale;
  return e->decimals == 1 ? fmt::format("{}{}.{}", sign, whole, fraction)
                          : fmt::format("{}{}.{:02}", sign, whole, fraction);
}

std::string UnitText(int32_t rate) {
  const RateEntry* e = Find(rate);
  if (e == nullptr) return "";
  return e->unit == Unit::kMilli ? " mSec " : " uSec ";
}

}  // namespace lmr::logic
