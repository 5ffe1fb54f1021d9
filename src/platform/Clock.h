// Millisecond tick count, the time base of every time-out and budget.
#pragma once

#include <cstdint>

namespace lmr::platform {

class Clock {
public:
  virtual ~Clock() = default;
  virtual uint32_t NowMs() = 0;
  // Lets a waiting loop give up the processor; a manual clock advances instead.
  virtual void SleepMs(uint32_t ms) = 0;
};

// The steady clock of the machine.
class SteadyClock final : public Clock {
public:
  uint32_t NowMs() override;
  void SleepMs(uint32_t ms) override;
};

SteadyClock& SystemClock();

}  // namespace lmr::platform
