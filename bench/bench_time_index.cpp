// Building the time checkpoints of a full ring against a plain pass over the
// same records in the same run: the pass that counts the records of each kind
// (as `lumarest-cli info` does). Also the cost of one look-up from the
// checkpoints.
//
// Usage: bench_time_index [--reps N] [--protocol async|spi|i2c|modbus]
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "capture/CaptureGenerator.h"
#include "capture/TimeIndex.h"

using namespace lmr;
using lmr::bench::MedianCpuSeconds;

int main(int argc, char** argv) {
  int reps = 5;
  std::string protocol = "async";
  for (int k = 1; k + 1 < argc; k += 2) {
    if (!std::strcmp(argv[k], "--reps")) reps = std::max(1, std::atoi(argv[k + 1]));
    if (!std::strcmp(argv[k], "--protocol")) protocol = argv[k + 1];
  }
  const auto p = capture::ProtocolFromName(protocol);
  if (!p) {
    std::fprintf(stderr, "unknown protocol %s\n", protocol.c_str());
    return 2;
  }
  capture::CaptureInfo info;
  capture::GeneratorOptions o;
  o.records = capture::kCaptureCapacity;
  o.protocol = *p;
  capture::GenerateCapture(info, o);
  const int64_t n = capture::RecordCount(info, info.first, info.last);

  // Alternate the two so that neither always runs on a warmer machine.
  std::vector<double> plain, build;
  std::array<int64_t, 16> kinds{};
  capture::TimeIndex index;
  for (int r = 0; r < reps; ++r) {
    plain.push_back(MedianCpuSeconds(1, [&] {
      kinds.fill(0);
      const capture::CaptureRecord* ring = info.ring.Records();
      int32_t i = info.first;
      for (int64_t k = 0; k < n; ++k) {
        ++kinds[capture::KindOf(ring[i].code)];
        i = capture::NextIndex(i);
      }
    }));
    build.push_back(MedianCpuSeconds(1, [&] { return index.Build(info); }));
  }
  std::sort(plain.begin(), plain.end());
  std::sort(build.begin(), build.end());
  const double plainS = plain[plain.size() / 2], buildS = build[build.size() / 2];

  // Look-ups spread over the capture.
  const int lookups = 2000;
  const int64_t walkedBefore = index.recordsWalked();
  // Kept so that the look-ups are not left out.
  volatile int64_t sink = 0;
  const double lookS = MedianCpuSeconds(reps, [&] {
    for (int k = 0; k < lookups; ++k)
      sink = sink + index.TimeOf(info, (n - 1) / lookups * k).relative.ns;
  });
  const double walkedPerLookup =
      static_cast<double>(index.recordsWalked() - walkedBefore) / (lookups * reps);

  std::printf("records %lld (%s): idle items %lld (plain pass %lld), stamps %lld (%lld)\n",
              static_cast<long long>(n), protocol.c_str(),
              static_cast<long long>(index.summary().idleItems),
              static_cast<long long>(kinds[capture::kKindIdleHead]),
              static_cast<long long>(index.summary().stamps + index.summary().damagedStamps),
              static_cast<long long>(kinds[capture::kKindStampHead]));
  std::printf("plain pass (count kinds)      %8.1f ms\n", plainS * 1e3);
  std::printf("build time checkpoints        %8.1f ms  ratio %.2f (limit 1.5)\n", buildS * 1e3,
              buildS / plainS);
  std::printf(
      "one look-up                   %8.2f us  (%.0f records walked on average, "
      "at most %lld)\n",
      lookS / lookups * 1e6, walkedPerLookup,
      static_cast<long long>(capture::TimeIndex::kCheckpointSpacing));
  return 0;
}
