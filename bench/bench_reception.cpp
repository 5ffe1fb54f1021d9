// Data-block decoding against memcpy of the same bytes, and the online
// transfer of 16 million records from the in-process simulated instrument.
//
// Usage: bench_reception [--reps N] [--records M] [--vectors avx512|avx2|sse2|scalar|all]
// (--vectors: the widest vector loops the decoder of the block runs may use;
// `all` times every level the processor has against the next simpler one in
// the same rounds, and nothing else)
#include <emmintrin.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "SimD2xx.h"
#include "SimDataBlock.h"
#include "SimExtra.h"
#include "VirtualAnalyzer.h"
#include "capture/Document.h"
#include "link/ConnectSequence.h"
#include "link/DataBlock.h"
#include "link/Reception.h"

using namespace lmr;

namespace {

using lmr::bench::SilentPrompter;

// A block of `itemBytes` bytes of generated records, as the instrument sends
// it; `records` is how many records it holds. In a MODBUS capture a mark item
// follows every eighth record, ending a frame.
std::string FullBlock(bool text, bool wide, bool modbus, std::size_t itemBytes,
                      std::size_t& records) {
  std::vector<uint8_t> items;
  records = 0;
  for (int64_t k = 0; items.size() < itemBytes; ++k) {
    uint32_t code = sim::MemoryRecord(1, modbus ? settings::kModbus : settings::kAsync, wide, k);
    items.push_back(static_cast<uint8_t>(code >> 24));
    items.push_back(static_cast<uint8_t>(code >> 16));
    if (wide) {
      items.push_back(static_cast<uint8_t>(code >> 8));
      items.push_back(static_cast<uint8_t>(code));
    }
    if (items.size() <= itemBytes) ++records;
    if (modbus && k % 8 == 7 && items.size() + 4 <= itemBytes)
      items.insert(items.end(), {0x90, static_cast<uint8_t>((code >> 28) == 1 ? 0 : 16), 0, 0});
  }
  items.resize(itemBytes);
  return text ? sim::TextDataBlock(0, items) : sim::FramedDataBlock(0, items);
}

// Where in the ring the timed jobs write: a window far larger than the
// processor's caches, walked front to back as a long reception fills the ring.
constexpr int32_t kRingWindow = 24 * 1024 * 1024;  // records: 192 MiB

// Pushes `bytes` at `p` out of every cache level, so the next writer finds the
// lines only in memory, as the decoder finds the ring's lines.
void Evict(const void* p, std::size_t bytes) {
  const auto* c = static_cast<const char*>(p);
  for (std::size_t off = 0; off < bytes; off += 64) _mm_clflush(c + off);
  _mm_mfence();
}

struct Job {
  std::function<void(int32_t at)> run;  // writes its blocks from ring record `at`
  bool intoRing;                        // the ring place is evicted before each run
};

// This thread's processor time: on the shared machine, wall time of a run of a
// few milliseconds mostly measures how often other jobs took the processor.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Medians of interleaved rounds: each round runs every job once, in turn, over
// the same ring place, so a change in the machine's load, or a stretch of
// memory that is slower than another, touches all of them alike.
std::vector<double> InterleavedMedians(capture::CaptureRecord* ring, int reps,
                                       std::size_t recordsPerRound, const std::vector<Job>& jobs) {
  std::vector<std::vector<double>> times(jobs.size());
  int32_t at = 0;
  for (int r = 0; r < reps; ++r) {
    if (at + static_cast<int64_t>(recordsPerRound) > kRingWindow) at = 0;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
      if (jobs[j].intoRing) Evict(ring + at, recordsPerRound * 8);
      const double t0 = ThreadSeconds();
      jobs[j].run(at);
      times[j].push_back(ThreadSeconds() - t0);
    }
    at += static_cast<int32_t>(recordsPerRound);
  }
  std::vector<double> medians;
  for (auto& t : times) {
    std::sort(t.begin(), t.end());
    medians.push_back(t[t.size() / 2]);
  }
  return medians;
}

// The full blocks the decoder is timed with.
struct Case {
  const char* name;
  bool text, wide;
  std::size_t itemBytes;
  bool modbus = false;
  bool fullRing = false;  // the ring has wrapped: the records past the last are kept
};
constexpr Case kCases[] = {
    {"framed, 2-byte items, 300000-byte frame", false, false, 300000 - 12},
    {"framed, 4-byte items, 300000-byte frame", false, true, 300000 - 12},
    {"text, 2-byte items, largest block", true, false, 0xFFFF * 2},
    {"text, 4-byte items, largest block", true, true, 0xFFFE * 2},
    {"framed, MODBUS 4-byte items, 300000-byte frame", false, true, 300000 - 12, true},
    {"framed, MODBUS 4-byte items, 300000-byte frame, full ring", false, true, 300000 - 12, true,
     true}};

constexpr int kBlocksPerRun = 50;

// Sets `info` up for the blocks of `c`; returns the model that sends them.
int32_t PrepareCase(capture::CaptureInfo& info, const Case& c) {
  info.wideRecords = c.wide;
  info.settings.protocol = c.modbus ? settings::kModbus : settings::kAsync;
  info.settings.modbusOptions = 1;  // RTU
  info.wrapped = c.fullRing;
  return c.text ? settings::kModel10A : settings::kModel12A;
}

void DecodeAgainstMemcpy(int reps, link::DecodeLevel level) {
  std::printf(
      "DecodeDataBlock of full blocks against memcpy of the same bytes (thread time, medians of %d "
      "interleaved rounds of 50 blocks)\n",
      reps);
  capture::CaptureInfo info;
  capture::CaptureRecord* ring = info.ring.Records();
  // Every page of the window exists before timing: a first-touch fault is the
  // kernel's work, not the decoder's or memcpy's.
  std::memset(static_cast<void*>(ring), 0, sizeof(capture::CaptureRecord) * kRingWindow);
  std::vector<uint8_t> sink(300000);
  // A baseline of the store bandwidth: copying as many bytes as the records
  // take, between two cache-hot buffers.
  std::vector<uint8_t> records(8 * 150000), recordSink(8 * 150000);
  for (const auto& c : kCases) {
    std::size_t count = 0;
    const std::string block = FullBlock(c.text, c.wide, c.modbus, c.itemBytes, count);
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
    const int32_t model = PrepareCase(info, c);
    link::BlockDecoder decoder;
    decoder.level = level;
    const std::size_t outBytes = 8 * count;
    // The blocks of a run follow each other in the ring, as in a reception.
    auto decodeCold = [&](int32_t at) {
      info.last = at - 1;
      for (int i = 0; i < kBlocksPerRun; ++i)
        if (!link::DecodeDataBlock(model, info, false, bytes, block.size(), decoder)) std::exit(1);
    };
    auto decodeHot = [&](int32_t) {
      for (int i = 0; i < kBlocksPerRun; ++i) {
        info.last = -1;  // the same ring place every time: cached
        if (!link::DecodeDataBlock(model, info, false, bytes, block.size(), decoder)) std::exit(1);
      }
    };
    auto copyHot = [&](int32_t) {
      for (int i = 0; i < kBlocksPerRun; ++i) {
        std::memcpy(sink.data(), bytes, block.size());
        asm volatile("" : : "r"(sink.data()) : "memory");
      }
    };
    auto copyToRing = [&](int32_t at) {
      for (int i = 0; i < kBlocksPerRun; ++i) {
        void* to = ring + at + static_cast<std::size_t>(i) * count;
        std::memcpy(to, bytes, block.size());
        asm volatile("" : : "r"(to) : "memory");
      }
    };
    auto fillRing = [&](int32_t at) {
      for (int i = 0; i < kBlocksPerRun; ++i) {
        void* to = ring + at + static_cast<std::size_t>(i) * count;
        std::memset(to, i, outBytes);
        asm volatile("" : : "r"(to) : "memory");
      }
    };
    auto copyRecords = [&](int32_t) {
      for (int i = 0; i < kBlocksPerRun; ++i) {
        std::memcpy(recordSink.data(), records.data(), outBytes);
        asm volatile("" : : "r"(recordSink.data()) : "memory");
      }
    };
    // One untimed round warms the code and the hot buffers.
    decodeHot(0);
    copyHot(0);
    copyRecords(0);
    const auto m = InterleavedMedians(ring, reps, count * kBlocksPerRun,
                                      {{copyHot, false},
                                       {decodeCold, true},
                                       {copyToRing, true},
                                       {fillRing, true},
                                       {copyRecords, false},
                                       {decodeHot, false}});
    const double perBlock = 1e6 / kBlocksPerRun;
    const double hot = m[0], t = m[1], toRing = m[2], fill = m[3], recs = m[4], tHot = m[5];
    auto gbps = [&](double seconds) {
      return static_cast<double>(outBytes) * kBlocksPerRun / seconds / 1e9;
    };
    std::printf("  %s: %zu records, %zu bytes of records\n", c.name, count, outBytes);
    std::printf("    %-58s %7.1f us  %5.1f GB/s of records\n", "decode into the ring (uncached)",
                t * perBlock, gbps(t));
    std::printf("    %-58s %7.1f us  ratio %6.2f (target <= 8)\n", "memcpy of the block, cache-hot",
                hot * perBlock, t / hot);
    std::printf("    %-58s %7.1f us  ratio %6.2f (target <= 8)\n",
                "memcpy of the block into the ring at the records' place", toRing * perBlock,
                t / toRing);
    std::printf("    %-58s %7.1f us  ratio %6.2f (%.1f GB/s)\n",
                "memset of the records' bytes into the ring there", fill * perBlock, t / fill,
                gbps(fill));
    std::printf("    %-58s %7.1f us  ratio %6.2f\n", "memcpy of the records' bytes, cache-hot",
                recs * perBlock, t / recs);
    std::printf("    %-58s %7.1f us  ratio %6.2f to the cache-hot memcpy\n",
                "decode into the same cached ring place every time", tHot * perBlock, tHot / hot);
  }
}

// Each level of the decoder's loops the processor has against the next
// simpler one, all in the same interleaved rounds over the same ring place.
void CompareLevels(int reps) {
  struct Level {
    link::DecodeLevel level;
    const char* name;
  };
  std::vector<Level> levels;
  for (const Level l :
       {Level{link::DecodeLevel::kScalar, "scalar"}, Level{link::DecodeLevel::kSse2, "SSE2"},
        Level{link::DecodeLevel::kAvx2, "AVX2"}, Level{link::DecodeLevel::kAvx512, "AVX-512"}})
    if (l.level <= link::BestDecodeLevel()) levels.push_back(l);
  std::printf(
      "DecodeDataBlock of full blocks at each level the processor has (thread time, medians of %d "
      "interleaved rounds of %d blocks into an uncached ring place)\n",
      reps, kBlocksPerRun);
  capture::CaptureInfo info;
  capture::CaptureRecord* ring = info.ring.Records();
  std::memset(static_cast<void*>(ring), 0, sizeof(capture::CaptureRecord) * kRingWindow);
  for (const auto& c : kCases) {
    std::size_t count = 0;
    const std::string block = FullBlock(c.text, c.wide, c.modbus, c.itemBytes, count);
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
    const int32_t model = PrepareCase(info, c);
    // A decoder per level, kept from run to run as in a reception.
    std::vector<link::BlockDecoder> decoders(levels.size());
    std::vector<Job> jobs;
    for (std::size_t k = 0; k < levels.size(); ++k) {
      decoders[k].level = levels[k].level;
      jobs.push_back(
          {[&, k](int32_t at) {
             info.last = at - 1;
             for (int i = 0; i < kBlocksPerRun; ++i)
               if (!link::DecodeDataBlock(model, info, false, bytes, block.size(), decoders[k]))
                 std::exit(1);
           },
           true});
    }
    for (const Job& j : jobs) j.run(0);  // warms the code
    const auto m = InterleavedMedians(ring, reps, count * kBlocksPerRun, jobs);
    std::printf("  %s: %zu records\n", c.name, count);
    for (std::size_t k = 0; k < levels.size(); ++k) {
      std::printf("    %-8s %7.1f us", levels[k].name, m[k] * 1e6 / kBlocksPerRun);
      if (k > 0) std::printf("  ratio %5.2f to %s", m[k] / m[k - 1], levels[k - 1].name);
      std::printf("\n");
    }
  }
}

void OnlineTransfer(int64_t records) {
  std::printf("Online reception of %lld records from the in-process simulator\n",
              static_cast<long long>(records));
  std::string error;
  auto config =
      *sim::SimConfig::Parse("model=120;fill=100;records=" + std::to_string(records), error);
  // Baseline: the simulator alone producing every block (no link, no decoding).
  double simSeconds;
  {
    sim::VirtualAnalyzer device(config);
    sim::InstallDevice(&device);
    device.OpenDevice(config.description);
    device.remote = true;
    std::vector<uint8_t> drain(1 << 20);
    const auto t0 = std::chrono::steady_clock::now();
    const std::string first = link::PlainCommand("BA"), next = link::PlainCommand("BB");
    uint32_t written = 0, got = 0;
    device.Write(reinterpret_cast<const uint8_t*>(first.data()),
                 static_cast<uint32_t>(first.size()), written);
    for (;;) {
      std::size_t pending = device.OutputPending();
      bool more = false;
      while (pending > 0) {
        device.Read(drain.data(), static_cast<uint32_t>(std::min(pending, drain.size())), got);
        if (drain[0] == 'B' && drain[1] == 'D') more = true;
        pending = device.OutputPending();
      }
      if (!more) break;
      device.Write(reinterpret_cast<const uint8_t*>(next.data()),
                   static_cast<uint32_t>(next.size()), written);
    }
    simSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    device.CloseDevice();
    sim::InstallDevice(nullptr);
  }
  sim::VirtualAnalyzer device(config);
  sim::InstallDevice(&device);
  SilentPrompter prompter;
  link::CAnalyzerLink link(link::D2xxLibrary::FromTable(sim::SimulatedD2xxApi()), prompter,
                           platform::SystemClock());
  capture::CLumarestDoc doc(prompter);
  if (!link::Connect(doc, link).connected) std::exit(1);
  capture::TakeOverSettings(doc.captureInfo, doc.settings);
  link.SetReadMode(link::kReadQueued);
  platform::NullProgress progress;
  link::BlockDecoder decoder;
  const auto t0 = std::chrono::steady_clock::now();
  bool ok = link::ReceiveOnlineData(link, link::Owner::Window, link.modelCode, doc.captureInfo,
                                    progress, 100, decoder);
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  link.Close();
  sim::InstallDevice(nullptr);
  if (!ok || doc.captureInfo.last + 1 != records) {
    std::fprintf(stderr, "transfer failed: %d records\n", doc.captureInfo.last + 1);
    std::exit(1);
  }
  std::printf("  whole transfer           %8.1f ms   %6.1f M records/s\n", total * 1e3,
              static_cast<double>(records) / total / 1e6);
  std::printf("  simulator alone          %8.1f ms   (baseline, same run)\n", simSeconds * 1e3);
  std::printf("  program's own share      %8.1f %%    (link, ring, framing, decoding)\n",
              100.0 * std::max(0.0, total - simSeconds) / total);
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 15;
  link::DecodeLevel decodeLevel = link::BestDecodeLevel();
  bool everyLevel = false;
  int64_t records = 16000000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--records") == 0)
      records = std::max<int64_t>(1, std::atoll(argv[i + 1]));
    if (std::strcmp(argv[i], "--vectors") == 0) {
      const std::string level = argv[i + 1];
      everyLevel = level == "all";
      decodeLevel = level == "avx512" ? link::DecodeLevel::kAvx512
                    : level == "avx2" ? link::DecodeLevel::kAvx2
                    : level == "sse2" ? link::DecodeLevel::kSse2
                                      : link::DecodeLevel::kScalar;
      if (!everyLevel)
        std::printf("decoder vector loops: up to %s (where the processor has them)\n",
                    level.c_str());
    }
  }
  if (everyLevel) {
    CompareLevels(reps);
    return 0;
  }
  DecodeAgainstMemcpy(reps, decodeLevel);
  OnlineTransfer(records);
  return 0;
}
