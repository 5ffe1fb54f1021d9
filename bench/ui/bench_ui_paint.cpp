// A full repaint of a 1920 × 1080 data view full of cells into an offscreen
// image through QtSurface, against the same draw into a surface that paints
// nothing (the renderer's own cost) in the same run.
//
// Usage: bench_ui_paint [--reps N]
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "capture/CaptureGenerator.h"
#include "view/DataView.h"
#include "view/ui/QtSurface.h"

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

std::vector<double> Times(int reps, const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < reps; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int reps = 50;
  for (int i = 1; i + 1 < argc; i += 2)
    if (!std::strcmp(argv[i], "--reps")) reps = std::max(3, std::atoi(argv[i + 1]));

  std::printf("data view full repaint, 1920 x 1080 (%d reps, median / worst)\n", reps);
  for (auto [hex, lines] : {std::pair{false, false}, {true, false}, {false, true}}) {
    capture::CaptureInfo info;
    capture::GeneratorOptions o;
    o.records = 200000;
    o.lineStates = lines;
    capture::GenerateCapture(info, o);
    view::DataView dataView(info);
    view::ViewOptions options;
    options.hexView = hex;
    options.lineDisplay = lines;
    options.displayLines = info.settings.displayLines;
    dataView.LayoutForCapture(options, 1920, 1080);
    QImage image(1920, 1080, QImage::Format_RGB32);
    ui::GlyphCache glyphs;
    NullSurface null;
    auto baseline = Times(reps, [&] { dataView.Draw(null); });
    auto paint = [&] {
      QPainter painter(&image);
      painter.fillRect(image.rect(), Qt::white);
      ui::QtSurface surface(painter, glyphs);
      dataView.Draw(surface);
    };
    paint();  // the glyph cache fills on the first paint
    auto painted = Times(reps, paint);
    const double base = baseline[baseline.size() / 2], med = painted[painted.size() / 2];
    const char* name = lines ? "chars + line charts" : hex ? "hex" : "chars";
    std::printf("  %-20s renderer into a null surface (baseline) %8.2f ms\n", name, base * 1e3);
    std::printf(
        "  %-20s QtSurface into a QImage %8.2f ms (worst %.2f)   ratio %5.2f   cells %d, "
        "glyphs cached %zu\n",
        name, med * 1e3, painted.back() * 1e3, med / base, dataView.layout().visibleCells,
        glyphs.Size());
  }
  return 0;
}
