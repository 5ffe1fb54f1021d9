// The capture generator filling the whole ring, against the plainest possible
// fill of the same ring (one sequential store per record) in the same run.
//
// Usage: bench_generator [--reps N] [--records N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "BenchSupport.h"
#include "capture/CaptureGenerator.h"

using namespace lmr;

namespace {

using lmr::bench::MedianSeconds;
using lmr::bench::SilentPrompter;

// A single wall-clock run, for a figure where only the first run counts.
double Seconds(const std::function<void()>& run) { return MedianSeconds(1, run); }

}  // namespace

int main(int argc, char** argv) {
  int reps = 3;
  int64_t records = capture::kCaptureCapacity;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--reps")) reps = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--records")) records = std::atoll(argv[i + 1]);
  }
  // The record count is clamped to between 1 and the ring capacity, so the fill loop below never
  // writes past the ring.
  records = std::clamp<int64_t>(records, 1, capture::kCaptureCapacity);
  capture::CaptureInfo info;

  capture::GeneratorOptions async;
  async.records = records;
  // This first call meets the ring untouched, so its time includes first use of that memory. That
  // is why it is measured only once and kept apart.
  double cold = Seconds([&] { capture::GenerateCapture(info, async); });

  // Baseline: every record written once in order, nothing computed.
  capture::CaptureRecord* ring = info.ring.Records();
  // The baseline writes straight into the ring the generator just filled. Each record is a fixed
  // pattern plus the low byte of the index, with the index as its second field.
  double fill = MedianSeconds(reps, [&] {
    for (int64_t i = 0; i < records; ++i)
      ring[i] = capture::CaptureRecord{0x10410000u + static_cast<uint32_t>(i & 0xFF),
                                       static_cast<uint32_t>(i)};
    // The fence only limits compiler reordering and emits no processor instruction, so it adds
    // nothing measurable to the loop.
    std::atomic_signal_fence(std::memory_order_seq_cst);
  });

  std::printf("capture generator, %lld records (%d reps, median)\n",
              static_cast<long long>(records), reps);
  std::printf("  %-44s %9.1f ms\n", "plain sequential fill (baseline)", fill * 1e3);
  std::printf("  %-44s %9.1f ms   ratio %5.2f\n", "ASYNC, first run (untouched ring)", cold * 1e3,
              cold / fill);
  struct Case {
    const char* name;
    int32_t protocol;
    bool lines;
  };
  // Every case reuses the same info and overwrites what the previous one left. Mrec/s is records
  // divided by seconds, divided by a million: 10,000,000 records in 0.05 s prints 200.
  for (const Case& c : {Case{"ASYNC narrow", settings::kAsync, false},
                        Case{"MODBUS with line states", settings::kModbus, true},
                        Case{"SPI", settings::kSpi, false}, Case{"I2C", settings::kI2c, false}}) {
    capture::GeneratorOptions o;
    o.records = records;
    o.protocol = c.protocol;
    o.lineStates = c.lines;
    double t = MedianSeconds(reps, [&] { capture::GenerateCapture(info, o); });
    std::printf("  %-44s %9.1f ms   ratio %5.2f   %.0f Mrec/s\n", c.name, t * 1e3, t / fill,
                static_cast<double>(records) / t / 1e6);
  }
  return 0;
}
