// Data-block decoding against memcpy of the same bytes, and the online
// transfer of 16 million records from the in-process simulated instrument.
//
// Usage: bench_reception [--reps N] [--records M]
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

using lmr::bench::MedianSeconds;
using lmr::bench::SilentPrompter;

// A block of `items` bytes of generated records, as the instrument sends it.
std::string FullBlock(bool text, bool wide, std::size_t itemBytes) {
  std::vector<uint8_t> items;
  for (int64_t k = 0; items.size() < itemBytes; ++k) {
    uint32_t code = sim::MemoryRecord(1, settings::kAsync, wide, k);
    items.push_back(static_cast<uint8_t>(code >> 24));
    items.push_back(static_cast<uint8_t>(code >> 16));
    if (wide) {
      items.push_back(static_cast<uint8_t>(code >> 8));
      items.push_back(static_cast<uint8_t>(code));
    }
  }
  items.resize(itemBytes);
  return text ? sim::TextDataBlock(0, items) : sim::FramedDataBlock(0, items);
}

void DecodeAgainstMemcpy(int reps) {
  std::printf("DecodeDataBlock of full blocks against memcpy of the same bytes (median of %d)\n",
              reps);
  struct Case {
    const char* name;
    bool text, wide;
    std::size_t itemBytes;
  } cases[] = {{"framed, 2-byte items, 300000-byte frame", false, false, 300000 - 12},
               {"framed, 4-byte items, 300000-byte frame", false, true, 300000 - 12},
               {"text, 2-byte items, largest block", true, false, 0xFFFF * 2},
               {"text, 4-byte items, largest block", true, true, 0xFFFE * 2}};
  capture::CaptureInfo info;
  std::vector<uint8_t> sink(300000);
  // A second baseline: copying as many bytes as the records take in the ring.
  std::vector<uint8_t> records(8 * 150000), recordSink(8 * 150000);
  constexpr int kBlocksPerRun = 50;
  for (const auto& c : cases) {
    const std::string block = FullBlock(c.text, c.wide, c.itemBytes);
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
    info.wideRecords = c.wide;
    link::BlockDecoder decoder;
    const int32_t model = c.text ? settings::kModel10A : settings::kModel12A;
    auto decode = [&] {
      for (int i = 0; i < kBlocksPerRun; ++i) {
        info.last = -1;  // the same ring pages every time: no first-touch faults
        if (!link::DecodeDataBlock(model, info, false, bytes, block.size(), decoder)) std::exit(1);
      }
    };
    auto copy = [&] {
      for (int i = 0; i < kBlocksPerRun; ++i) {
        std::memcpy(sink.data(), bytes, block.size());
        asm volatile("" : : "r"(sink.data()) : "memory");
      }
    };
    const std::size_t outBytes = 8 * (c.wide ? c.itemBytes / 4 : c.itemBytes / 2);
    auto copyRecords = [&] {
      for (int i = 0; i < kBlocksPerRun; ++i) {
        std::memcpy(recordSink.data(), records.data(), outBytes);
        asm volatile("" : : "r"(recordSink.data()) : "memory");
      }
    };
    decode();  // touch the ring pages once
    copyRecords();
    const double base = MedianSeconds(reps, copy);
    const double baseOut = MedianSeconds(reps, copyRecords);
    const double t = MedianSeconds(reps, decode);
    std::printf(
        "  %-42s memcpy %6.1f us  decode %7.1f us  ratio %6.2f (target <= 8); "
        "memcpy of the records' %zu bytes %6.1f us, ratio %5.2f\n",
        c.name, base * 1e6 / kBlocksPerRun, t * 1e6 / kBlocksPerRun, t / base, outBytes,
        baseOut * 1e6 / kBlocksPerRun, t / baseOut);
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
  bool ok = link::ReceiveOnlineData(link, link::Owner::Window, link::g_modelCode, doc.captureInfo,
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
  int64_t records = 16000000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--records") == 0)
      records = std::max<int64_t>(1, std::atoll(argv[i + 1]));
  }
  DecodeAgainstMemcpy(reps);
  OnlineTransfer(records);
  return 0;
}
