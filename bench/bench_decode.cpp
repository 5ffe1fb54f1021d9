// Decoding a full generated capture into its message index, per protocol,
// against a plain pass that reads every record's `code` once (the memory
// bandwidth baseline) measured in the same run on the same capture.
//
// Usage: bench_decode [--reps N] [--records N] [--protocol modbus|i2c|spi|async]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "BenchSupport.h"
#include "capture/CaptureGenerator.h"
#include "decode/Decoder.h"
#include "decode/MessageIndex.h"

using namespace lmr;

namespace {

using lmr::bench::MedianCpuSeconds;

std::atomic<uint64_t> sink{0};

void PlainPass(const capture::CaptureInfo& info) { sink += lmr::bench::PlainPass(info); }

}  // namespace

int main(int argc, char** argv) {
  int reps = 3;
  int64_t records = capture::kCaptureCapacity;
  std::optional<int32_t> only;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--reps")) reps = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--records")) records = std::atoll(argv[i + 1]);
    if (!std::strcmp(argv[i], "--protocol")) only = capture::ProtocolFromName(argv[i + 1]);
  }
  constexpr double kLimit = 4.0;
  int failures = 0;
  capture::CaptureInfo info;
  std::printf("decoding into the message index (%d reps, median of processor time)\n", reps);
  for (int32_t protocol : {settings::kModbus, settings::kI2c, settings::kSpi, settings::kAsync}) {
    if (only && *only != protocol) continue;
    capture::GeneratorOptions gen;
    gen.protocol = protocol;
    gen.records = std::clamp<int64_t>(records, 1, capture::kCaptureCapacity);
    gen.lineStates = true;
    capture::GenerateCapture(info, gen);
    const auto settings = decode::SettingsOf(info);
    if (!settings) return 1;
    const double baseline = MedianCpuSeconds(reps, [&] { PlainPass(info); });
    // A first pass fills a new index; later passes reuse its blocks.
    decode::MessageIndex index;
    auto pass = [&] {
      index.Clear();
      return decode::DecodeCapture(
          info, *settings, [&](std::span<const decode::Message> batch) { index.Append(batch); });
    };
    const double first = MedianCpuSeconds(1, pass);
    const double t = MedianCpuSeconds(reps, pass);
    const double ratio = t / baseline;
    if (ratio > kLimit) ++failures;
    std::printf(
        "  %-13s %lld records, %lld messages (%.0f MiB index): plain pass %7.1f ms, "
        "decode %7.1f ms (first %7.1f ms), ratio %5.2f%s\n",
        decode::ProtocolName(settings->protocol),
        static_cast<long long>(capture::RecordCount(info, info.first, info.last)),
        static_cast<long long>(index.Size()),
        static_cast<double>(index.Size()) * sizeof(decode::Message) / (1 << 20), baseline * 1e3,
        t * 1e3, first * 1e3, ratio, ratio > kLimit ? "   ABOVE TARGET" : "");
  }
  return failures == 0 ? 0 : 1;
}
