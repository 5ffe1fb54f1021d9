// Small helpers shared by the benchmark programs: timing a run several times
// and a prompter that prints messages instead of asking anyone.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "capture/CaptureStore.h"
#include "platform/Prompter.h"

namespace lmr::bench {

inline double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor time (user and system) of this process and its finished children:
// on a shared machine wall time mostly measures the other jobs and the disk.
inline double CpuSeconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    total +=
        u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

// Median of `reps` runs in seconds on the given time base. A run that returns
// false ends the benchmark: a figure of a failed run would be meaningless.
template <typename Fn>
double MedianTime(int reps, double (*now)(), Fn&& run) {
  std::vector<double> times;
  for (int i = 0; i < std::max(1, reps); ++i) {
    const double t0 = now();
    if constexpr (std::is_same_v<decltype(run()), bool>) {
      if (!run()) {
        std::fprintf(stderr, "run failed\n");
        std::exit(1);
      }
    } else {
      run();
    }
    times.push_back(now() - t0);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

template <typename Fn>
double MedianSeconds(int reps, Fn&& run) {
  return MedianTime(reps, WallSeconds, run);
}

template <typename Fn>
double MedianCpuSeconds(int reps, Fn&& run) {
  return MedianTime(reps, CpuSeconds, run);
}

// Reads every record's `code` once, oldest to newest: the memory-bandwidth
// baseline of the passes over a capture. Returns a sum so the reads stay.
inline uint64_t PlainPass(const capture::CaptureInfo& info) {
  const capture::CaptureRecord* ring = info.ring.Records();
  uint64_t sum = 0;
  const int64_t n = capture::RecordCount(info, info.first, info.last);
  int64_t i = info.first;
  for (int64_t k = 0; k < n; ++k) {
    sum += ring[i].code;
    if (++i == capture::kCaptureCapacity) i = 0;
  }
  return sum;
}

class SilentPrompter final : public platform::Prompter {
 public:
  platform::Answer Message(const std::string& text, const std::string&, platform::Icon,
                           platform::Buttons) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    return platform::Answer::Ok;
  }
  void Busy(bool) override {}
  void Pump() override {}
};

}  // namespace lmr::bench
