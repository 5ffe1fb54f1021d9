// Searches that find nothing in a full generated capture, each against a
// plain pass that reads every record's `code` (the memory-bandwidth
// baseline) measured in the same run.
//
// Usage: bench_search [--reps N] [--records N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "capture/CaptureGenerator.h"
#include "search/CriteriaText.h"
#include "search/FindRecord.h"

using namespace lmr;

namespace {

using lmr::bench::MedianCpuSeconds;
using lmr::bench::SilentPrompter;

std::atomic<uint64_t> sink{0};

void PlainPass(const capture::CaptureInfo& info) { sink += lmr::bench::PlainPass(info); }

search::SearchCriteria Criteria(int kind) {
  search::SearchCriteria c(search::SystemTime{});
  c.kind = kind;
  c.isSet = 1;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 5;
  int64_t records = capture::kCaptureCapacity;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--reps")) reps = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--records")) records = std::atoll(argv[i + 1]);
  }
  capture::CaptureInfo info;
  capture::GeneratorOptions gen;
  gen.records = std::clamp<int64_t>(records, 1, capture::kCaptureCapacity);
  gen.lineStates = true;
  const capture::GeneratorSummary summary = capture::GenerateCapture(info, gen);

  const double baseline = MedianCpuSeconds(reps, [&] { PlainPass(info); });
  std::printf("search that finds nothing, %lld records (%d reps, median)\n",
              static_cast<long long>(capture::RecordCount(info, info.first, info.last)), reps);
  std::printf("  %-50s %9.1f ms\n", "plain pass reading every code (baseline)", baseline * 1e3);

  int failures = 0;
  auto measure = [&](const char* what, search::SearchCriteria c, double limit) {
    if (search::FindRecord(c, info, -1, search::kForward)) {
      std::printf("  %-50s found %d..%d, not a miss: pick other criteria\n", what, c.hitStart,
                  c.hitEnd);
      ++failures;
      return;
    }
    const double t =
        MedianCpuSeconds(reps, [&] { search::FindRecord(c, info, -1, search::kForward); });
    const double ratio = t / baseline;
    std::printf("  %-50s %9.1f ms   ratio %5.2f%s\n", what, t * 1e3, ratio,
                limit > 0 && ratio > limit ? "   ABOVE TARGET" : "");
  };

  // A run of literals that the traffic does not hold.
  search::SearchCriteria chars = Criteria(search::kCharacters);
  search::ParseCells("53 45 41 52 43 48 21 3F", chars);
  measure("characters, literal run", chars, 3.0);
  // The traffic's line ends: nearly every message starts a partial match.
  search::ParseCells("0D 0A 0D 0A 0D 0A 0D 0A", chars);
  measure("characters, literal run of line ends", chars, 3.0);

  // Every record of a stream starts a match that the next one breaks: the
  // matcher's restarts at their most frequent.
  search::SearchCriteria restarts = Criteria(search::kCharacters);
  search::ParseCells("?? !OE !OE !OE", restarts);
  restarts.pattern[3] = {search::kErrorMark, 9};  // an error code that never occurs
  measure("characters, any byte then impossible (informative)", restarts, 0);

  search::SearchCriteria errors = Criteria(search::kError);
  errors.errorKinds = 0;
  for (uint32_t code = 0; code <= 4; ++code) {
    if (summary.errors[code] == 0) errors.errorKinds |= search::ErrorKindBit(code);
  }
  measure(errors.errorKinds ? "errors of a kind the capture lacks" : "errors, no kind selected",
          errors, 3.0);

  search::SearchCriteria idle = Criteria(search::kIdle);
  // A length (in 0.1 ms) that no idle gap of the capture has, as both bounds.
  std::vector<bool> present(1000, false);
  for (int32_t i = info.first;; i = capture::NextIndex(i)) {
    if (capture::Kind(info, i) == capture::kKindIdleHead) {
      const int64_t length = search::IdleLength(info, i);
      if (length < 1000) present[length] = true;
    }
    if (i == info.last) break;
  }
  int absent = 1;
  while (absent < 999 && present[absent]) ++absent;
  idle.idleLow = idle.idleHigh = absent;
  measure("idle of a length no gap has", idle, 3.0);

  search::SearchCriteria stamps = Criteria(search::kDateTime);
  stamps.dateLow = stamps.timeLow = search::SystemTime{2099, 1, 0, 1, 0, 0, 0, 0};
  stamps.dateHigh = stamps.timeHigh = search::SystemTime{2099, 1, 0, 2, 0, 0, 0, 0};
  measure("date/time on 2099-01-01", stamps, 3.0);
  return failures == 0 ? 0 : 1;
}
