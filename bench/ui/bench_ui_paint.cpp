// A full repaint of a 1920 × 1080 data view full of cells into an offscreen
// image through QtSurface, against two baselines in the same run: the same
// draw into a surface that paints nothing (the renderer's own cost) and into
// a surface that hands every call straight to QPainter (the plain way to
// paint the same picture). The two pictures must be the same pixel for pixel.
//
// Usage: bench_ui_paint [--reps N]
#include <time.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchSupport.h"
#include "PlainQtSurface.h"
#include "capture/CaptureGenerator.h"
#include "ui/QtSurface.h"
#include "view/DataView.h"

using namespace lmr;

namespace {

class NullSurface final : public view::Surface {
 public:
  void Cell(int, int, uint16_t, view::Rgb, view::Rgb, int) override {}
  void Text(int, int, std::string_view, int, view::Rgb, view::Rgb) override {}
  void Line(int, int, int, int, view::Rgb) override {}
  void Rect(int, int, int, int, view::Rgb) override {}
  void FillRect(int, int, int, int, view::Rgb) override {}
};

// This thread's processor time: on the shared machine the wall clock also
// measures the other jobs.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Samples {
  std::vector<double> wall, cpu;
  template <typename Fn>
  void Time(Fn&& run) {
    const double w0 = bench::WallSeconds(), c0 = ThreadSeconds();
    run();
    cpu.push_back(ThreadSeconds() - c0);
    wall.push_back(bench::WallSeconds() - w0);
  }
  static double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  double Wall() const { return Median(wall); }
  double Cpu() const { return Median(cpu); }
  double Worst() const { return *std::max_element(wall.begin(), wall.end()); }
};

struct Case {
  const char* name;
  bool hex;
  bool lines;
  int style;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int reps = 50;
  for (int i = 1; i + 1 < argc; i += 2)
    if (!std::strcmp(argv[i], "--reps")) reps = std::max(3, std::atoi(argv[i + 1]));

  std::printf(
      "data view full repaint, 1920 x 1080, %d reps interleaved; medians of wall time and of "
      "this thread's processor time\n",
      reps);
  bool over = false;
  for (const Case c :
       {Case{"characters", false, false, 0}, Case{"hexadecimal", true, false, 0},
        Case{"line charts, traces", false, true, 0}, Case{"line charts, filled", false, true, 1}}) {
    capture::CaptureInfo info;
    capture::GeneratorOptions o;
    o.records = 200000;
    o.lineStates = c.lines;
    capture::GenerateCapture(info, o);
    view::DataView dataView(info);
    view::ViewOptions options;
    options.hexView = c.hex;
    options.lineDisplay = c.lines;
    options.lineDrawStyle = c.style;
    options.displayLines = info.settings.displayLines;
    dataView.LayoutForCapture(options, 1920, 1080);
    QImage plainImage(1920, 1080, QImage::Format_RGB32), fastImage = plainImage;
    ui::GlyphCache plainCells, glyphs;
    NullSurface null;
    auto paintPlain = [&] {
      QPainter painter(&plainImage);
      painter.fillRect(plainImage.rect(), Qt::white);
      ui::test::PlainQtSurface surface(painter, plainCells);
      dataView.Draw(surface);
    };
    auto paintFast = [&] {
      QPainter painter(&fastImage);
      painter.fillRect(fastImage.rect(), Qt::white);
      ui::QtSurface surface(painter, glyphs);
      dataView.Draw(surface);
    };
    // The caches fill on the first paint, as after the view's first paint.
    paintPlain();
    paintFast();
    if (fastImage != plainImage) {
      std::fprintf(stderr, "%s: QtSurface painted another picture than plain painting\n", c.name);
      return 1;
    }
    Samples renderer, plain, fast;
    for (int i = 0; i < reps; ++i) {
      renderer.Time([&] { dataView.Draw(null); });
      plain.Time(paintPlain);
      fast.Time(paintFast);
    }
    std::printf("  %-20s %d cells, %zu cell pixmaps, %zu label pixmaps, same picture\n", c.name,
                dataView.layout().visibleCells, glyphs.Size(), glyphs.LabelCount());
    std::printf("    renderer only          %6.2f ms wall %6.2f ms cpu\n", renderer.Wall() * 1e3,
                renderer.Cpu() * 1e3);
    std::printf("    plain QPainter calls   %6.2f ms wall %6.2f ms cpu (worst %.2f)\n",
                plain.Wall() * 1e3, plain.Cpu() * 1e3, plain.Worst() * 1e3);
    std::printf(
        "    QtSurface              %6.2f ms wall %6.2f ms cpu (worst %.2f)   ratio to plain "
        "%.2f   target median <= 8 ms\n",
        fast.Wall() * 1e3, fast.Cpu() * 1e3, fast.Worst() * 1e3, fast.Cpu() / plain.Cpu());
    over = over || fast.Wall() > 0.008;
  }
  if (over) std::printf("a median wall time is over 8 ms\n");
  return 0;
}
