// Painting the data view's cells, texts and lines with QPainter.
#include "ui/QtSurface.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
#include <algorithm>
#include <cmath>

#include "view/CellGlyph.h"

namespace lmr::ui {

namespace {

// Looked up once per process; the first installed family in the list wins.
QString MonospaceFamily() {
  static const QString family = [] {
    const QStringList installed = QFontDatabase::families();
    for (const char* wanted : {"Noto Sans Mono CJK JP", "IPAGothic", "IPAexGothic"}) {
      if (installed.contains(wanted)) return QString(wanted);
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  }();
  return family;
}

// Eight bits per channel in the low 24 bits, red highest.
uint64_t Pack(view::Rgb c) { return (uint64_t{c.r} << 16) | (uint64_t{c.g} << 8) | c.b; }

}  // namespace

QFont CellFont(int pixelHeight) {
  QFont font(MonospaceFamily());
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(pixelHeight);
  return font;
}

// A square box: a 20-pixel font gets a 20-by-20 cell.
int CellBoxWidth(int fontHeight) { return fontHeight; }

// Returns a reference into the map; unordered_map keeps element references valid across inserts,
// so it holds until Clear.
const QPixmap& GlyphCache::Get(uint16_t code, view::Rgb text, view::Rgb back, int fontHeight) {
  // 16 bits code and 24 + 24 bits colours make the key; one map per height.
  auto& cache = cache_[fontHeight];
  // The fields do not overlap: code in bits 48 to 63, text colour in bits 24 to 47, background in
  // bits 0 to 23.
  const uint64_t key = (uint64_t{code} << 48) | (Pack(text) << 24) | Pack(back);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const int w = CellBoxWidth(fontHeight);
  QPixmap pix(w, fontHeight);
  pix.fill(ToQColor(back));
  const view::Glyph glyph = view::CellGlyph(code);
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

// Font and metrics are built once per height, so measuring a width never constructs new metrics.
const GlyphCache::LabelFace& GlyphCache::Face(int height) {
  auto it = faces_.find(height);
  if (it == faces_.end()) {
    QFont font = CellFont(height);
    it = faces_.emplace(height, LabelFace{font, QFontMetrics(font)}).first;
  }
  return it->second;
}

const QFont& GlyphCache::LabelFont(int height) { return Face(height).font; }

int GlyphCache::LabelWidth(const QString& text, int height) {
  return Face(height).metrics.horizontalAdvance(text);
}

const QPixmap* GlyphCache::Label(std::string_view utf8, int height, view::Rgb text,
                                 view::Rgb back) {
  // key_ is reused across calls so no key string is allocated each time; the tail's eight raw
  // bytes follow the text bytes, and the height keeps only its low 16 bits.
  key_.assign(utf8);
  const uint64_t tail =
      (uint64_t(static_cast<uint16_t>(height)) << 48) | (Pack(text) << 24) | Pack(back);
  key_.append(reinterpret_cast<const char*>(&tail), sizeof tail);
  auto it = labels_.find(key_);
  // A null result is cached too, so a text whose ink overflows is not probed again.
  if (it != labels_.end()) return it->second ? &*it->second : nullptr;
  // The whole cache is dropped at once, and pointers handed out earlier become invalid, so a
  // caller must use a result before the next Label call.
  if (labels_.size() >= kMaxLabels) labels_.clear();

  // The text is drawn as the target would get it, with a margin of a whole
  // line height around its box; a pixmap of the box holds it exactly only
  // when nothing was drawn in the margin.
  const QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  const int width = LabelWidth(s, height);
  std::optional<QPixmap> pixmap;
  // Zero width or height leaves the pixmap empty, so null is cached and returned and the text is
  // drawn directly.
  if (width > 0 && height > 0) {
    const int margin = height;
    // Example: height 16 and width 40 give a 72-by-48 probe with the text box at (16, 16).
    QImage probe(width + 2 * margin, height + 2 * margin, QImage::Format_RGB32);
    const QRgb background = qRgb(back.r, back.g, back.b);
    probe.fill(background);
    {
      QPainter p(&probe);
      p.setFont(LabelFont(height));
      p.setPen(ToQColor(text));
      p.drawText(QRect(margin, margin, width, height), Qt::AlignLeft | Qt::AlignVCenter, s);
    }
    bool inside = true;
    for (int y = 0; y < probe.height() && inside; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(probe.constScanLine(y));
      const bool boxRow = y >= margin && y < margin + height;
      for (int x = 0; x < probe.width(); ++x) {
        // In rows of the box, x jumps past the box's columns, so only margin pixels are examined.
        if (boxRow && x == margin) x = margin + width;
        if (x < probe.width() && line[x] != background) {
          inside = false;
          break;
        }
      }
    }
    if (inside) pixmap = QPixmap::fromImage(probe.copy(margin, margin, width, height));
  }
  auto& entry = labels_.emplace(key_, std::move(pixmap)).first->second;
  return entry ? &*entry : nullptr;
}

QtSurface::QtSurface(QPainter& painter, GlyphCache& cache) : painter_(painter), cache_(cache) {
  // A negative m22 means y grows upwards; the transformation is kept in units_ and replaced by the
  // identity, so later drawing maps surface units to device coordinates by hand.
  if (painter_.worldTransform().m22() < 0) {
    mapped_ = true;
    units_ = painter_.worldTransform();
    painter_.setWorldTransform(QTransform());
    painter_.setRenderHint(QPainter::TextAntialiasing);
  }
  const QPaintEngine* engine = painter_.paintEngine();
  // Tested after the identity is set, so !mapped_ is what excludes a flipped page; a device pixel
  // ratio other than 1 or antialiasing also turns off rectangle lines and label pixmaps.
  pixelExact_ = engine != nullptr && engine->type() == QPaintEngine::Raster &&
                painter_.device()->devicePixelRatio() == 1.0 &&
                painter_.worldTransform().type() == QTransform::TxNone &&
                !painter_.testRenderHint(QPainter::Antialiasing) && !mapped_;
}

QtSurface::~QtSurface() {
  // Held fills are painted before the painter's transformation is restored.
  Flush();
  if (mapped_) painter_.setWorldTransform(units_);
}

void QtSurface::SetPen(view::Rgb pen) {
  // pen_ starts empty, so the first call always sets the pen; later calls with the same colour
  // skip setPen.
  if (pen_ == pen) return;
  // One unit wide: a pixel on the screen, a hundredth of an inch on paper.
  const double width = mapped_ ? std::abs(units_.m11()) : 1.0;
  painter_.setPen(QPen(ToQColor(pen), width));
  pen_ = pen;
}

QFont QtSurface::MappedFont(double pixelHeight) const {
  return CellFont(std::max(1, qRound(pixelHeight)));
}

void QtSurface::MappedCell(int x, int y, uint16_t code, view::Rgb text, view::Rgb back,
                           int fontHeight) {
  // The cell hangs down from its anchor, which is its corner with the larger y.
  const QRectF box =
      units_.mapRect(QRectF(x, y - fontHeight, CellBoxWidth(fontHeight), fontHeight));
  painter_.fillRect(box, ToQColor(back));
  const view::Glyph glyph = view::CellGlyph(code);
  if (glyph.kind == view::GlyphKind::kBlank || glyph.text.empty()) return;
  const QString s = QString::fromStdString(glyph.text);
  const double scale = box.height() / fontHeight;
  // The NUL keeps text and height apart, so different pairs cannot form the same key; these sizes
  // live only as long as this surface.
  const std::string key = glyph.text + '\0' + std::to_string(fontHeight);
  auto it = fittedSize_.find(key);
  if (it == fittedSize_.end()) {
    // Two columns must fit the box: shrink the font for wide glyph texts.
    int size = std::max(1, qRound((fontHeight - 3) * scale));
    const double advance = QFontMetricsF(MappedFont(size), painter_.device()).horizontalAdvance(s);
    if (advance > box.width()) size = std::max(1, static_cast<int>(size * box.width() / advance));
    while (size > 1 &&
           QFontMetricsF(MappedFont(size), painter_.device()).horizontalAdvance(s) > box.width())
      --size;
    it = fittedSize_.emplace(key, size).first;
  }
  painter_.setFont(MappedFont(it->second));
  SetPen(text);
  painter_.drawText(box, Qt::AlignCenter, s);
}

void QtSurface::MappedText(int x, int y, std::string_view utf8, int height, view::Rgb text,
                           view::Rgb back) {
  const QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  const QPointF topLeft = units_.map(QPointF(x, y));
  // The height comes from the vertical scale; the box width comes from the device's own metrics
  // for that font.
  const double pixels = height * std::abs(units_.m22());
  const QFont font = MappedFont(pixels);
  const QRectF box(topLeft, QSizeF(QFontMetricsF(font, painter_.device()).horizontalAdvance(s),
                                   pixels));
  painter_.fillRect(box, ToQColor(back));
  painter_.setFont(font);
  SetPen(text);
  // The printer's own glyph advances may run a little past the measured box.
  painter_.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, s);
}

void QtSurface::Flush() {
  if (held_.isEmpty()) return;
  painter_.fillRect(held_, ToQColor(heldColor_));
  held_ = QRect();
}

// Used only in pixel-exact mode, where rectangles are inclusive QRects, hence the +1 in the
// adjacency tests: held (0,0)-(9,0) and (10,0)-(19,0) join into (0,0)-(19,0).
void QtSurface::Fill(const QRect& r, view::Rgb color) {
  if (r.isEmpty()) return;
  if (!held_.isEmpty() && color == heldColor_) {
    // Side by side (or overlapping) with the same rows, or one above the
    // other with the same columns: the union is the same pixels in one fill.
    const bool rows = r.top() == held_.top() && r.bottom() == held_.bottom() &&
                      r.left() <= held_.right() + 1 && r.right() + 1 >= held_.left();
    const bool columns = r.left() == held_.left() && r.right() == held_.right() &&
                         r.top() <= held_.bottom() + 1 && r.bottom() + 1 >= held_.top();
    if (rows || columns) {
      held_ = held_.united(r);
      return;
    }
  }
  // A rectangle that cannot be joined is painted after the held one, which keeps the order of
  // paints.
  Flush();
  held_ = r;
  heldColor_ = color;
}

void QtSurface::Cell(int x, int y, uint16_t code, view::Rgb text, view::Rgb back, int fontHeight) {
  // Cells and texts paint over earlier fills, so held fills go first.
  Flush();
  if (mapped_) return MappedCell(x, y, code, text, back, fontHeight);
  painter_.drawPixmap(x, y, cache_.Get(code, text, back, fontHeight));
}

void QtSurface::Text(int x, int y, std::string_view utf8, int height, view::Rgb text,
                     view::Rgb back) {
  Flush();
  if (mapped_) return MappedText(x, y, utf8, height, text, back);
  // Cached pixmaps are used only one to one; a null label falls back to drawing directly over a
  // filled box as wide as the measured text.
  if (pixelExact_) {
    if (const QPixmap* label = cache_.Label(utf8, height, text, back)) {
      painter_.drawPixmap(x, y, *label);
      return;
    }
  }
  const QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  QRect box(x, y, cache_.LabelWidth(s, height), height);
  painter_.fillRect(box, ToQColor(back));
  painter_.setFont(cache_.LabelFont(height));
  SetPen(text);
  painter_.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, s);
}

void QtSurface::Line(int x1, int y1, int x2, int y2, view::Rgb pen) {
  // A one-pixel pen covers both end points and every pixel between them.
  if (pixelExact_ && (x1 == x2 || y1 == y2)) {
    // Example: (5,3) to (5,8) becomes a 1-by-6 rectangle.
    Fill(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
               QPoint(std::max(x1, x2), std::max(y1, y2))),
         pen);
    return;
  }
  Flush();
  SetPen(pen);
  if (mapped_) {
    painter_.drawLine(units_.map(QPointF(x1, y1)), units_.map(QPointF(x2, y2)));
    return;
  }
  painter_.drawLine(x1, y1, x2, y2);
}

void QtSurface::Rect(int x1, int y1, int x2, int y2, view::Rgb pen) {
  Flush();
  SetPen(pen);
  painter_.setBrush(Qt::NoBrush);
  if (mapped_) {
    painter_.drawRect(units_.mapRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized()));
    return;
  }
  QRect r = QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized();
  // A stroked rectangle is its size plus the pen width, so shrinking by one makes the one-pixel
  // outline cover exactly x1 to x2 and y1 to y2.
  painter_.drawRect(r.adjusted(0, 0, -1, -1));
}

void QtSurface::FillRect(int x1, int y1, int x2, int y2, view::Rgb color) {
  // Unlike Line, the far corner is excluded: (2,2) to (5,4) fills 3 by 2 pixels, x 2 to 4 and y 2
  // to 3.
  QRect r = QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                  QSize(std::abs(x2 - x1), std::abs(y2 - y1)));
  if (mapped_) {
    painter_.fillRect(units_.mapRect(QRectF(r)), ToQColor(color));
    return;
  }
  // Only in pixel-exact mode does the fill join the held rectangle.
  if (pixelExact_) return Fill(r, color);
  painter_.fillRect(r, ToQColor(color));
}

}  // namespace lmr::ui
