// Whole-capture exports against `xxd -p` over the same capture file, run in
// the same process (xxd writes about as many bytes as a continuous text
// export), in processor time, and the peak memory the exports add. Files go
// to /dev/shm when it exists, so the disk does not decide the figures.
//
// Usage: bench_export [--reps N] [--records N] [--dir FOLDER]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "capture/CaptureFile.h"
#include "capture/CaptureGenerator.h"
#include "export/ExportCapture.h"

namespace fs = std::filesystem;
using namespace lmr;

namespace {

using lmr::bench::MedianCpuSeconds;
using lmr::bench::SilentPrompter;

// Returns this process's peak resident set so far, as reported by getrusage. It is a high-water
// mark, so it never decreases.
long PeakKib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 3;
  int64_t records = capture::kCaptureCapacity;
  // The pid-named subfolder keeps runs started at the same time apart. --dir replaces the whole
  // path, subfolder included, and create_directories makes it when missing.
  fs::path dir = (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                 ("bench_export_" + std::to_string(::getpid()));
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--reps")) reps = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--records")) records = std::atoll(argv[i + 1]);
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
  }
  fs::create_directories(dir);
  capture::CaptureInfo info;
  capture::GeneratorOptions gen;
  // The record count is limited to between 1 and the ring capacity. For example, --records 0
  // generates 1 record.
  gen.records = std::clamp<int64_t>(records, 1, capture::kCaptureCapacity);
  gen.lineStates = true;
  capture::GenerateCapture(info, gen);
  SilentPrompter prompter;
  // The save range is set to all records held, so the written file covers the whole generated
  // capture.
  info.saveFirst = info.first;
  info.saveLast = info.last;
  const fs::path vkd = dir / "capture.VKD";
  if (!capture::WriteCaptureFile(vkd, info, prompter)) return 1;

  const fs::path hex = dir / "capture.hex";
  const std::string xxd = "xxd -p '" + vkd.string() + "' > '" + hex.string() + "'";
  // A run counts as failed unless system() returns 0. CpuSeconds adds the processor time of
  // finished children, so xxd's own work is counted.
  const double baseline = MedianCpuSeconds(reps, [&] { return std::system(xxd.c_str()) == 0; });
  // The hex size is taken before the file is removed, for the MiB column of the baseline row.
  const auto hexBytes = fs::file_size(hex);
  fs::remove(hex);

  // live is a value copy, so each case can set its own displayMode without changing info.settings.
  settings::MeasurementSettings live = info.settings;
  const int64_t held = capture::RecordCount(info, info.first, info.last);
  std::printf("export of %lld records (%d reps, median), capture file %.0f MiB\n",
              static_cast<long long>(held), reps, fs::file_size(vkd) / 1048576.0);
  std::printf("  %-44s %9.1f ms   %6.0f MiB\n", "xxd -p of the capture file (baseline)",
              baseline * 1e3, hexBytes / 1048576.0);

  int failures = 0;
  // Taken after generation and the baseline, so the final difference counts only growth beyond the
  // peak those steps already reached.
  const long peakBefore = PeakKib();
  // The file type follows the extension: names ending in .csv give CSV, all others text. A limit
  // of 0 reports the ratio without making it a target.
  auto measure = [&](const char* what, int displayMode, const char* name, int controlLines,
                     double limit) {
    exporter::ExportOptions o;
    o.fileName = dir / name;
    o.fileType = std::string(name).ends_with(".csv") ? exporter::kFileCsv : exporter::kFileText;
    o.controlLines = controlLines;
    live.displayMode = displayMode;
    // Each repetition rewrites the same file. The size column reads the output of the last one
    // before it is removed.
    const double t = MedianCpuSeconds(reps, [&] {
      return exporter::ExportCapture("capture.VKD", info, live, o).status ==
             exporter::ExportStatus::kWritten;
    });
    const double ratio = t / baseline;
    std::printf("  %-44s %9.1f ms   %6.0f MiB   ratio %5.2f%s\n", what, t * 1e3,
                fs::file_size(o.fileName) / 1048576.0, ratio,
                limit > 0 && ratio > limit ? "   ABOVE TARGET" : "");
    if (limit > 0 && ratio > limit) ++failures;
    fs::remove(o.fileName);
  };
  measure("continuous text", 0, "out.txt", 0, 1.0);
  measure("continuous CSV", 0, "out.csv", 0, 1.5);
  measure("frame text", 1, "out.txt", 0, 1.5);
  measure("frame CSV", 1, "out.csv", 0, 1.5);
  // The control-lines case passes limit 0, so its ratio never adds to failures.
  measure("continuous text with control lines", 0, "out.txt", 1, 0);
  std::printf("  peak memory added by the exports: %ld KiB\n", PeakKib() - peakBefore);
  fs::remove_all(dir);
  // The exit code is 1 when any case went over its limit.
  return failures == 0 ? 0 : 1;
}
