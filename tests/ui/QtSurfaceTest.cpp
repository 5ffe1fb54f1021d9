// QtSurface paints exactly the picture of plain QPainter calls: whole screens
// in every protocol and display mode, with and without the control-line
// charts, and short call sequences where the order of overlapping drawing
// decides the result; on a transformed or antialiased painter it draws as
// asked; the label cache stays bounded.
#include <QImage>
#include <QPainter>
#include <QTest>
#include <functional>

#include "PlainQtSurface.h"
#include "Suites.h"
#include "capture/CaptureGenerator.h"
#include "ui/QtSurface.h"
#include "view/DataView.h"

namespace lmr::ui::test {

namespace {

// A picture that is neither white nor any colour the view paints, so a fill
// or a line that went missing or moved shows.
QImage Noise(int width, int height) {
  // RGB32 leaves the picture without alpha, so pixels can be compared as plain colour values.
  QImage image(width, height, QImage::Format_RGB32);
  // Each channel mixes x and y differently and is masked to 0–255. Pixel (1, 0), for example, gets
  // red 37, green 7 and blue 1.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y,
                     qRgb((x * 37 + y * 11) & 255, (x * 7 ^ y * 13) & 255, (x + 3 * y) & 255));
  return image;
}

// Where two pictures first differ, or an empty text when they are the same.
QString FirstDifference(const QImage& a, const QImage& b) {
  // The pixel loop below needs equal sizes, so a size mismatch is reported before any pixel is
  // read.
  if (a.size() != b.size()) return "sizes differ";
  // Rows are scanned top to bottom and left to right, so the reported pixel is the topmost, then
  // leftmost, one that differs. Alpha is masked off before each colour is printed as six
  // zero-padded hex digits.
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y))
        return QString("pixel (%1, %2): #%3, plain #%4")
            .arg(x)
            .arg(y)
            .arg(a.pixel(x, y) & 0xFFFFFF, 6, 16, QChar('0'))
            .arg(b.pixel(x, y) & 0xFFFFFF, 6, 16, QChar('0'));
  // An empty text means the pictures match, and callers test it with isEmpty.
  return {};
}

using Drawing = std::function<void(view::Surface&)>;
using Setup = std::function<void(QPainter&)>;

// The reference gets its own fresh GlyphCache each time, so it never shares cached state with the
// surface under test.
QImage PaintPlain(int w, int h, const Drawing& draw, const Setup& setup = {}, qreal density = 1) {
  QImage image = Noise(w, h);
  // The density is set before the painter opens, so the painter and everything drawn through it
  // see the same device pixel ratio.
  image.setDevicePixelRatio(density);
  GlyphCache cells;
  QPainter painter(&image);
  // Setup runs before the surface is made, so the surface is built on a painter that already has
  // its transform or hints.
  if (setup) setup(painter);
  PlainQtSurface surface(painter, cells);
  draw(surface);
  return image;
}

// The cache comes from the caller, so a second call paints from whatever the first call stored.
QImage PaintFast(int w, int h, GlyphCache& cache, const Drawing& draw, const Setup& setup = {},
                 qreal density = 1) {
  QImage image = Noise(w, h);
  image.setDevicePixelRatio(density);
  QPainter painter(&image);
  if (setup) setup(painter);
  {
    // The surface is destroyed inside this block while the painter is still open, so whatever it
    // does when it ends reaches the image before it is returned.
    QtSurface surface(painter, cache);
    draw(surface);
  }
  return image;
}

// Two colours used in the short sequences below, next to black and white.
constexpr view::Rgb kRed{0xFF, 0, 0};
constexpr view::Rgb kBlue{0x10, 0x20, 0xF0};
using view::colors::kBlack;
using view::colors::kWhite;

}  // namespace

class QtSurfaceTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void screensMatchPlainPainting_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("lines");
    QTest::addColumn<int>("style");
    QTest::addColumn<QSize>("size");
    const QSize full(1920, 1080);
    const int cont = view::kContinuousMode, frame = view::kFrameMode;
    const int kAsync = settings::kAsync, kSpi = settings::kSpi, kI2c = settings::kI2c,
              kModbus = settings::kModbus;
    QTest::newRow("async characters") << kAsync << cont << false << false << 0 << full;
    QTest::newRow("async hexadecimal") << kAsync << cont << true << false << 0 << full;
    QTest::newRow("async charts, traces") << kAsync << cont << false << true << 0 << full;
    QTest::newRow("async charts, filled boxes") << kAsync << cont << false << true << 1 << full;
    QTest::newRow("async frames") << kAsync << frame << false << false << 0 << full;
    QTest::newRow("async frames with charts") << kAsync << frame << true << true << 0 << full;
    QTest::newRow("spi charts") << kSpi << cont << false << true << 0 << full;
    QTest::newRow("i2c frames with charts") << kI2c << frame << false << true << 1 << full;
    QTest::newRow("modbus charts") << kModbus << cont << true << true << 0 << full;
    // Both sides of this size are odd, so the layout does not fill a 1920 × 1080 screen and the
    // edges fall elsewhere.
    QTest::newRow("odd size, charts") << kAsync << cont << false << true << 0 << QSize(333, 211);
  }

  void screensMatchPlainPainting() {
    QFETCH(int, protocol);
    QFETCH(int, mode);
    QFETCH(bool, hex);
    QFETCH(bool, lines);
    QFETCH(int, style);
    QFETCH(QSize, size);
    capture::CaptureInfo info;
    capture::GeneratorOptions o;
    o.protocol = protocol;
    o.records = 30000;
    o.lineStates = lines;
    o.seed = 5;
    // A fixed seed gives the same 30000 records on every run, so a failing row can be repeated.
    capture::GenerateCapture(info, o);
    view::DataView dataView(info);
    view::ViewOptions options;
    options.hexView = hex;
    options.lineDisplay = lines;
    options.lineDrawStyle = style;
    options.displayMode = mode;
    options.displayLines = info.settings.displayLines;
    dataView.LayoutForCapture(options, size.width(), size.height());
    // Away from the first row: longer row numbers.
    dataView.Scroll(view::ScrollRequest::kPageDown);
    dataView.Scroll(view::ScrollRequest::kPageDown);
    const Drawing draw = [&](view::Surface& s) { dataView.Draw(s); };

    // The plain picture is painted once and serves as the reference for both fast passes.
    const QImage plain = PaintPlain(size.width(), size.height(), draw);
    GlyphCache cache;
    // The first paint fills the caches, the second paints from them.
    for (int pass = 0; pass < 2; ++pass) {
      const QImage fast = PaintFast(size.width(), size.height(), cache, draw);
      const QString difference = FirstDifference(fast, plain);
      QVERIFY2(difference.isEmpty(), qPrintable(QString("pass %1: %2").arg(pass).arg(difference)));
    }
    // At least one label must have gone through the cache, or the second pass would not have
    // tested painting from it.
    QVERIFY(cache.LabelCount() > 0);
  }

  // Short sequences on a 64 × 48 picture where the order of overlapping
  // drawing, the end points and the clipping decide the pixels.
  void callSequencesMatchPlainPainting() {
    const std::vector<std::pair<const char*, Drawing>> cases = {
        {"horizontal lines either way",
         [](view::Surface& s) {
           s.Line(5, 5, 40, 5, kBlack);
           // The same horizontal line with its ends swapped must give the same pixels.
           s.Line(40, 9, 5, 9, kRed);
         }},
        {"vertical and zero-length lines",
         [](view::Surface& s) {
           s.Line(7, 3, 7, 30, kBlack);
           s.Line(12, 30, 12, 3, kBlue);
           // A line whose two ends are the same point.
           s.Line(20, 20, 20, 20, kRed);
         }},
        {"lines leaving the picture",
         [](view::Surface& s) {
           // Lines partly or wholly outside the 64 × 48 picture have to be clipped exactly as
           // QPainter clips them.
           s.Line(-10, 4, 500, 4, kBlack);
           s.Line(6, -20, 6, 500, kRed);
           s.Line(-30, -1, -5, -1, kBlue);
         }},
        {"diagonal lines",
         [](view::Surface& s) {
           s.Line(0, 0, 30, 17, kBlack);
           s.Line(30, 0, 0, 29, kRed);
           s.Line(2, 40, 3, 2, kBlack);
         }},
        {"a later fill covers the end of an earlier line",
         [](view::Surface& s) {
           // The second fill starts at x 23, inside the first line's span from 0 to 24, so the
           // order of fill and line decides those pixels.
           s.FillRect(0, 5, 24, 14, kWhite);
           s.Line(0, 10, 24, 10, kBlack);
           s.FillRect(23, 5, 47, 14, kWhite);
           s.Line(23, 13, 47, 13, kBlack);
         }},
        {"chart-like runs of one colour with others between",
         [](view::Surface& s) {
           // The step of 23 is one less than the 24-pixel width of each block, so each block
           // overlaps the one before by a column. The block at x 46 runs to 70, past the right
           // edge at 64.
           for (int x = 0; x < 64; x += 23) {
             s.FillRect(x, 2, x + 12, 11, kWhite);
             s.FillRect(x + 12, 2, x + 24, 11, kWhite);
             s.Line(x, 10, x + 12, 10, kBlack);
             s.Line(x + 12, 10, x + 12, 2, kBlack);
             s.Line(x + 12, 2, x + 24, 2, kBlack);
             s.FillRect(x, 20, x + 12, 29, view::colors::kChartOn);
             s.FillRect(x + 12, 20, x + 24, 29, view::colors::kChartOn);
             // The off fill has its x corners swapped.
             s.FillRect(x + 12, 30, x, 39, view::colors::kChartOff);
           }
         }},
        {"lines one under the other, then beside",
         [](view::Surface& s) {
           s.Line(3, 0, 3, 5, kBlack);
           s.Line(3, 6, 3, 9, kBlack);
           s.Line(3, 12, 3, 10, kBlack);
           s.Line(4, 0, 4, 9, kBlack);
           s.Line(5, 3, 5, 4, kBlack);
           s.Line(0, 20, 9, 20, kRed);
           s.Line(20, 20, 10, 20, kRed);
           s.Line(0, 21, 20, 21, kRed);
         }},
        {"fills with swapped corners, empty fills",
         [](view::Surface& s) {
           // Swapped corners normalise to a 20 × 20 fill from (10, 10). The next two fills have
           // zero width or zero height and must draw nothing.
           s.FillRect(30, 30, 10, 10, kBlue);
           s.FillRect(5, 5, 5, 20, kRed);
           s.FillRect(5, 5, 20, 5, kRed);
           // A fill one pixel high, then the same fill with its y corners swapped.
           s.FillRect(40, 40, 60, 41, kBlack);
           s.FillRect(60, 42, 40, 41, kBlack);
         }},
        {"outlines",
         [](view::Surface& s) {
           // The plain surface normalises swapped corners and shrinks the box by one at the right
           // and bottom, so Rect(5, 5, 6, 6) becomes a 1 × 1 outline.
           s.Rect(40, 40, 10, 10, kBlue);
           s.Rect(5, 5, 6, 6, kRed);
           s.Line(10, 25, 40, 25, kBlue);
         }},
        {"cells and labels between fills and lines",
         [](view::Surface& s) {
           // Cells and labels draw their own backgrounds, so their order against fills and lines
           // decides the pixels.
           s.FillRect(0, 0, 64, 20, kRed);
           s.Cell(3, 2, 0x41, kBlack, view::colors::kSdBack, 20);
           s.Text(26, 4, "12345", 12, kBlack, kWhite);
           s.Line(0, 10, 63, 10, kBlue);
           s.Text(2, 24, "SD", 17, kBlack, view::colors::kSdBack);
           // Text outside ASCII, then an empty string, whose box the plain surface measures as
           // zero wide.
           s.Text(30, 26, "漢字", 10, kRed, kWhite);
           s.Text(50, 30, "", 12, kBlack, kWhite);
           s.FillRect(20, 30, 40, 45, kWhite);
           s.Text(22, 32, "RS", 10, kBlack, view::colors::kRdBack);
         }},
    };
    // Each case gets a fresh cache and is painted twice: once to fill the cache and once to paint
    // from it.
    for (const auto& [name, draw] : cases) {
      GlyphCache cache;
      const QImage plain = PaintPlain(64, 48, draw);
      for (int pass = 0; pass < 2; ++pass) {
        const QString difference = FirstDifference(PaintFast(64, 48, cache, draw), plain);
        QVERIFY2(difference.isEmpty(), qPrintable(QString("%1: %2").arg(name, difference)));
      }
    }
  }

  // Scaled (a printer's units), translated, antialiased or on a screen of
  // double density: every call is drawn as asked, so the picture is still that of plain painting.
  void otherPaintersGetPlainDrawing() {
    const Drawing draw = [](view::Surface& s) {
      s.FillRect(0, 5, 24, 14, kWhite);
      s.FillRect(24, 5, 48, 14, kWhite);
      s.Line(0, 10, 24, 10, kBlack);
      s.Line(24, 10, 24, 6, kBlack);
      s.Line(3, 40, 60, 2, kRed);
      s.Text(4, 20, "123", 12, kBlack, kWhite);
      s.Rect(30, 30, 50, 45, kBlue);
    };
    struct Painter {
      const char* name;
      Setup setup;
      qreal density;
    };
    const std::vector<Painter> painters = {
        {"scaled", [](QPainter& p) { p.scale(0.75, 1.5); }, 1},
        {"translated", [](QPainter& p) { p.translate(3.5, -2.25); }, 1},
        {"antialiased", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); }, 1},
        {"double density", {}, 2},
    };
    // The same drawing is painted on every kind of painter, each with a cache of its own.
    for (const auto& [name, setup, density] : painters) {
      GlyphCache cache;
      const QString difference = FirstDifference(PaintFast(64, 48, cache, draw, setup, density),
                                                 PaintPlain(64, 48, draw, setup, density));
      QVERIFY2(difference.isEmpty(), qPrintable(QString("%1: %2").arg(name, difference)));
      // On these painters no label may enter the cache, which means the drawn text does not come
      // from it.
      QCOMPARE(cache.LabelCount(), size_t{0});
    }
  }

  // Scrolling through a long capture shows ever new row numbers: the label
  // cache starts afresh instead of growing, and still paints them right.
  void labelCacheStaysBounded() {
    GlyphCache cache;
    QImage image = Noise(80, 20);
    {
      QPainter painter(&image);
      QtSurface surface(painter, cache);
      // The loop writes kMaxLabels + 500 distinct labels, more than the cache may hold.
      for (int n = 0; n < int(GlyphCache::kMaxLabels) + 500; ++n)
        surface.Text(2, 3, std::to_string(n), 12, kBlack, kWhite);
    }
    // No more than the limit is held, yet at least 500 are: the cache was emptied and refilled,
    // not closed to new labels.
    QVERIFY(cache.LabelCount() <= GlyphCache::kMaxLabels);
    QVERIFY(cache.LabelCount() >= 500);
    // The last label written is kMaxLabels + 499; with a limit of 1000 that would be "1499".
    const std::string last = std::to_string(GlyphCache::kMaxLabels + 499);
    const Drawing draw = [&](view::Surface& s) { s.Text(2, 3, last, 12, kBlack, kWhite); };
    // That last label, drawn again from the refilled cache, must match plain painting pixel for
    // pixel.
    QCOMPARE(FirstDifference(PaintFast(80, 20, cache, draw), PaintPlain(80, 20, draw)), QString());
  }
};

namespace {
RegisterSuite<QtSurfaceTest> registered;
}

}  // namespace lmr::ui::test

#include "QtSurfaceTest.moc"
