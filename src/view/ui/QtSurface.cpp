// Painting the data view's cells, texts and lines with QPainter.
#include "view/ui/QtSurface.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include "view/CellGlyph.h"

namespace lmr::ui {

namespace {

QString MonospaceFamily() {
  // The family is chosen once, on first use: the first installed name from the list, else the
  // system's fixed-pitch font.
  static const QString family = [] {
    const QStringList installed = QFontDatabase::families();
    for (const char* wanted : {"Noto Sans Mono CJK JP", "IPAGothic", "IPAexGothic"}) {
      if (installed.contains(wanted)) return QString(wanted);
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  }();
  return family;
}

// Packs the colour into 24 bits, red highest; (0x12, 0x34, 0x56) gives 0x123456.
uint64_t Pack(view::Rgb c) { return (uint64_t{c.r} << 16) | (uint64_t{c.g} << 8) | c.b; }

}  // namespace

QFont CellFont(int pixelHeight) {
  QFont font(MonospaceFamily());
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(pixelHeight);
  return font;
}

// Cells are square: the box is as wide as the font height.
int CellBoxWidth(int fontHeight) { return fontHeight; }

const QPixmap& GlyphCache::Get(uint16_t code, view::Rgb text, view::Rgb back, int fontHeight) {
  // 16 bits code and 24 + 24 bits colours make the key; one map per height.
  auto& cache = cache_[fontHeight];
  // The code takes bits 48–63, the text colour 24–47 and the back colour 0–23. Code 0x41, white on
  // black, gives 0x0041FFFFFF000000.
  const uint64_t key = (uint64_t{code} << 48) | (Pack(text) << 24) | Pack(back);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const int w = CellBoxWidth(fontHeight);
  QPixmap pix(w, fontHeight);
  pix.fill(ToQColor(back));
  const view::Glyph glyph = view::CellGlyph(code);
  // Blank glyphs and glyphs without text stay a plain square of the back colour.
  if (glyph.kind != view::GlyphKind::kBlank && !glyph.text.empty()) {
    QPainter p(&pix);
    QString s = QString::fromStdString(glyph.text);
    QFont font = CellFont(fontHeight - 3);
    // Two columns must fit the box: shrink the font for wide glyph texts.
    for (int size = fontHeight - 3; size > 6; --size) {
      font.setPixelSize(size);
      if (QFontMetrics(font).horizontalAdvance(s) <= w) break;
    }
    p.setFont(font);
    p.setPen(ToQColor(text));
    p.drawText(QRect(0, 0, w, fontHeight), Qt::AlignCenter, s);
  }
  return cache.emplace(key, std::move(pix)).first->second;
}

void QtSurface::Cell(int x, int y, uint16_t code, view::Rgb text, view::Rgb back, int fontHeight) {
  painter_.drawPixmap(x, y, cache_.Get(code, text, back, fontHeight));
}

void QtSurface::Text(int x, int y, std::string_view utf8, int height, view::Rgb text,
                     view::Rgb back) {
  const QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  QFont font = CellFont(height);
  QFontMetrics metrics(font);
  // The background is filled only under the text's own advance, not to any cell boundary.
  QRect box(x, y, metrics.horizontalAdvance(s), height);
  painter_.fillRect(box, ToQColor(back));
  painter_.setFont(font);
  painter_.setPen(ToQColor(text));
  painter_.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, s);
}

void QtSurface::Line(int x1, int y1, int x2, int y2, view::Rgb pen) {
  painter_.setPen(QPen(ToQColor(pen), 1));
  painter_.drawLine(x1, y1, x2, y2);
}

void QtSurface::Rect(int x1, int y1, int x2, int y2, view::Rgb pen) {
  painter_.setPen(QPen(ToQColor(pen), 1));
  painter_.setBrush(Qt::NoBrush);
  QRect r = QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized();
  // The rectangle is normalised, so the corners may come in either order. Shrinking by one makes
  // the one-pixel outline end on the second corner instead of one pixel beyond it.
  painter_.drawRect(r.adjusted(0, 0, -1, -1));
}

void QtSurface::FillRect(int x1, int y1, int x2, int y2, view::Rgb color) {
  // Unlike Rect, the fill stops short of the larger coordinates: (2, 5) to (6, 1) fills x 2–5 and
  // y 1–4.
  QRect r = QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                  QSize(std::abs(x2 - x1), std::abs(y2 - y1)));
  painter_.fillRect(r, ToQColor(color));
}

}  // namespace lmr::ui
