// The machine's steady clock.
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace lmr::platform {

uint32_t SteadyClock::NowMs() {
  using namespace std::chrono;
  // The count is cut to 32 bits, so it wraps after about 49.7 days; unsigned differences stay
  // correct across one wrap.
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SteadyClock::SleepMs(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

SteadyClock& SystemClock() {
  // A single instance, created on the first call.
  static SteadyClock clock;
  return clock;
}

}  // namespace lmr::platform
