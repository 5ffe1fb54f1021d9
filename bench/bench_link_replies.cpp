// Cutting replies out of the receive ring: the largest reply the instrument
// sends (a 300,000-byte length-prefixed frame) and a stream of short text
// replies, pushed in reader-sized chunks and pulled as the framing does,
// against a plain memcpy of the same bytes in the same chunks in the same run.
//
// Usage: bench_link_replies [--reps N]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "link/Framing.h"

using namespace lmr::link;

namespace {

using lmr::bench::MedianSeconds;
using lmr::bench::SilentPrompter;

void Row(const char* what, double seconds, double baseline) {
  std::printf("  %-48s %9.3f ms   ratio %6.2f\n", what, seconds * 1e3, seconds / baseline);
}

// Feeds `bytes` into the ring in reader-sized chunks and drains each chunk
// with `drain`, as the reader thread and the reply loop take turns.
void Feed(RxRing& ring, const std::vector<uint8_t>& bytes, const std::function<void()>& drain) {
  for (size_t at = 0; at < bytes.size(); at += kRxChunkSize) {
    const auto n = static_cast<uint32_t>(std::min<size_t>(kRxChunkSize, bytes.size() - at));
    ring.Push(bytes.data() + at, n);
    drain();
  }
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 21;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--reps") reps = std::max(1, std::atoi(argv[i + 1]));

  // One "BD" frame filling the reply buffer, with chance terminators inside.
  std::vector<uint8_t> frame(kReplyBufferSize - 1);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 131);
  frame[0] = 'B';
  frame[1] = 'D';
  const auto total = static_cast<uint32_t>(frame.size());
  for (int s = 0; s < 4; ++s) frame[2 + s] = static_cast<uint8_t>(total >> (24 - 8 * s));
  for (size_t i = 1000; i + 4 < frame.size(); i += 50000)
    std::memcpy(&frame[i], kTerminator.data(), 4);

  // 2000 short text replies back to back.
  std::vector<uint8_t> texts;
  for (int i = 0; i < 2000; ++i) {
    const std::string r = ChecksummedCommand("PGR0A");
    texts.insert(texts.end(), r.begin(), r.end());
  }

  RxRing ring;
  std::vector<uint8_t> buffer(kReplyBufferSize);

  std::printf("bench_link_replies: %d reps, medians\n", reps);
  for (const auto& [name, bytes, framed] : {std::tuple{"300,000-byte frame", &frame, true},
                                            std::tuple{"2000 text replies", &texts, false}}) {
    std::printf("%s (%zu bytes)\n", name, bytes->size());
    // The baseline: the same bytes in the same chunks, copied with memcpy.
    const double base = MedianSeconds(reps, [&] {
      uint32_t position = 0;
      for (size_t at = 0; at < bytes->size(); at += kRxChunkSize) {
        const auto n = static_cast<uint32_t>(std::min<size_t>(kRxChunkSize, bytes->size() - at));
        if (position + n > kReplyBufferSize) position = 0;
        std::memcpy(buffer.data() + position, bytes->data() + at, n);
        benchmark::ClobberMemory();
        position += n;
      }
    });
    const double pulled = MedianSeconds(reps, [&] {
      ring.Reset();
      uint32_t position = 0;
      FrameHeader header;
      Feed(ring, *bytes, [&] {
        while (!ring.Empty()) {
          uint32_t moved = 0;
          const int r = framed ? PullFramedReply(ring, buffer.data(), position, moved, header)
                               : PullTextReply(ring, buffer.data(), position, moved);
          position += moved;
          if (!framed && r == kPullStopped) position = 0;  // the next reply starts afresh
          if (r == kPullFrameComplete || r == kPullBufferFull) break;
        }
      });
    });
    Row("memcpy of the same chunks (baseline)", base, base);
    Row(framed ? "PullFramedReply" : "PullTextReply", pulled, base);
  }
  return 0;
}
