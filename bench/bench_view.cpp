// The data view's walking against plain work in the same run: frame-mode row
// counting of a whole ring against one plain pass over the records, row
// lookups through the checkpoints, and drawing a full 1920 x 1080 screen into
// a counting surface against painting the same cells into a pixel buffer.
// The count and its baseline are the thread's CPU time, the drawing wall
// time; medians of the repetitions.
//
// Usage: bench_view [--reps N] [--records N]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "capture/CaptureGenerator.h"
#include "view/DataView.h"
#include "view/Surface.h"

using namespace lmr;

namespace {

using lmr::bench::MedianSeconds;
using lmr::bench::MedianTime;
using lmr::bench::SilentPrompter;

// CPU time of this thread: the build machine is shared, and time spent
// waiting for a core is not the code's.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Counts what would be painted.
class CountingSurface final : public view::Surface {
 public:
  void Cell(int, int, uint16_t code, view::Rgb, view::Rgb, int) override {
    ++cells;
    sum += code;
  }
  void Text(int, int, std::string_view, int, view::Rgb, view::Rgb) override { ++others; }
  void Line(int, int, int, int, view::Rgb) override { ++others; }
  void Rect(int, int, int, int, view::Rgb) override { ++others; }
  void FillRect(int, int, int, int, view::Rgb) override { ++others; }
  int64_t cells = 0;
  int64_t others = 0;
  uint64_t sum = 0;
};

// The least a real surface does per cell: fill its rectangle with the
// background colour in a 32-bit pixel buffer.
class PixelSurface final : public view::Surface {
 public:
  PixelSurface(int w, int h) : w_(w), h_(h), pixels_(static_cast<size_t>(w) * h) {}
  void Cell(int x, int y, uint16_t, view::Rgb, view::Rgb back, int fontHeight) override {
    const uint32_t v = (uint32_t{back.r} << 16) | (uint32_t{back.g} << 8) | back.b;
    for (int yy = std::max(0, y); yy < std::min(h_, y + fontHeight); ++yy) {
      uint32_t* row = pixels_.data() + static_cast<size_t>(yy) * w_;
      std::fill(row + std::max(0, x), row + std::min(w_, x + 23), v);
    }
  }
  void Text(int, int, std::string_view, int, view::Rgb, view::Rgb) override {}
  void Line(int, int, int, int, view::Rgb) override {}
  void Rect(int, int, int, int, view::Rgb) override {}
  void FillRect(int, int, int, int, view::Rgb) override {}
  uint32_t Probe() const { return pixels_[pixels_.size() / 2]; }

 private:
  int w_, h_;
  std::vector<uint32_t> pixels_;
};

}  // namespace

int main(int argc, char** argv) {
  int reps = 3;
  int64_t records = capture::kCaptureCapacity;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--reps")) reps = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--records")) records = std::atoll(argv[i + 1]);
  }
  records = std::clamp<int64_t>(records, 2, capture::kCaptureCapacity);
  capture::CaptureInfo info;
  capture::GeneratorOptions gen;
  gen.records = records;
  capture::GenerateCapture(info, gen);
  // Frame codes so that the start and end code tests run too.
  info.settings.frameCodes[1] = {1, 0x0A, 0};
  info.settings.frameCodes[3] = {1, 0x0A, 0};
  const int64_t n = view::StoredCount(info);

  // Baseline: one plain pass reading every record's high half.
  const capture::CaptureRecord* ring = info.ring.Records();
  uint64_t sink = 0;
  const double plain = MedianTime(reps, CpuSeconds, [&] {
    uint64_t s = 0;
    for (int64_t i = 0; i < n; ++i) s += ring[view::IndexAt(info, i)].code >> 16;
    sink += s;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  });

  view::RowIndex rows;
  const view::ViewLayout frameLayout = [&] {
    view::LayoutParams p;
    p.displayMode = view::kFrameMode;
    p.width = 1920;
    p.height = 1080;
    p.idleDisplay = info.settings.idleDisplay;
    p.timeStampDisplay = info.settings.timeStampDisplay;
    return view::ComputeLayout(p);
  }();
  const double count = MedianTime(reps, CpuSeconds, [&] {
    rows.Reset(view::kFrameMode, view::RuleForCapture(info), view::FrameCodesOf(info),
               frameLayout.cellsPerRow);
    rows.CountRows(info);
  });

  // Row lookups anywhere in the capture.
  std::mt19937_64 rng(11);
  std::vector<double> lookups;
  for (int k = 0; k < 200; ++k) {
    const int64_t row = static_cast<int64_t>(rng() % static_cast<uint64_t>(rows.totalRows()));
    const double t0 = CpuSeconds();
    const int32_t index = rows.RowStartIndex(info, row);
    const int64_t back = rows.RowOfIndex(info, index);
    lookups.push_back(CpuSeconds() - t0);
    if (back != row) {
      std::fprintf(stderr, "row %lld came back as %lld\n", static_cast<long long>(row),
                   static_cast<long long>(back));
      return 1;
    }
  }
  std::sort(lookups.begin(), lookups.end());

  std::printf("data view, %lld records, %lld frame rows, %zu checkpoints (%d reps, median)\n",
              static_cast<long long>(n), static_cast<long long>(rows.totalRows()),
              rows.checkpointCount(), reps);
  std::printf("  %-48s %9.1f ms\n", "plain pass over the records (baseline)", plain * 1e3);
  std::printf("  %-48s %9.1f ms   ratio %5.2f (target <= 3)\n", "frame-mode CountRows", count * 1e3,
              count / plain);
  std::printf("  %-48s %9.3f ms median, %.3f ms max (target <= 5)\n",
              "RowStartIndex + RowOfIndex of a random row", lookups[lookups.size() / 2] * 1e3,
              lookups.back() * 1e3);

  // A full screen in both modes, from the middle of the capture.
  for (int mode : {view::kContinuousMode, view::kFrameMode}) {
    view::DataView dv(info);
    view::ViewOptions o;
    o.displayMode = mode;
    dv.LayoutForCapture(o, 1920, 1080);
    dv.Scroll(view::ScrollRequest::kThumb, dv.totalRows() / 2);
    CountingSurface counting;
    const double walk = MedianSeconds(reps * 20, [&] { dv.Draw(counting); });
    const double cellsPerDraw = static_cast<double>(counting.cells) / (reps * 20);
    // The same number of cells painted, nothing walked.
    PixelSurface pixels(1920, 1080);
    const int drawn = static_cast<int>(cellsPerDraw);
    const double paint = MedianSeconds(reps * 20, [&] {
      for (int c = 0; c < drawn; ++c)
        pixels.Cell(96 + (c % 79) * 23, (c / 79) % 50 * 21, 0x88C1, view::Rgb{}, view::Rgb{1, 2, 3},
                    20);
    });
    sink += pixels.Probe() + counting.sum;
    std::printf("  %-48s %9.3f ms for %.0f cells: %6.1f ns per cell\n",
                mode == view::kFrameMode ? "DrawRows 1920x1080, frame mode"
                                         : "DrawRows 1920x1080, continuous mode",
                walk * 1e3, cellsPerDraw, walk / cellsPerDraw * 1e9);
    std::printf("  %-48s %9.3f ms: %6.1f ns per cell, walking / painting %5.2f\n",
                "  painting the same cells into pixels (baseline)", paint * 1e3,
                paint / cellsPerDraw * 1e9, walk / paint);
  }
  return sink == 42 ? 2 : 0;
}
