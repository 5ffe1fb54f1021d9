// The data view's Surface painted with QPainter: cells are drawn from their
// glyph texts in a Japanese monospace font and kept as pixmaps, labels and
// row numbers are kept as pixmaps too, and straight lines are filled as
// one-pixel rectangles, so a repaint mostly copies pixmaps.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "view/Surface.h"

namespace lmr::ui {

// The monospace font of the cells and labels: Noto Sans Mono CJK JP, then
// IPAGothic, then whatever monospace font the system offers.
QFont CellFont(int pixelHeight);

// Pixmaps of cells (one per code, colours and height) and of label texts,
// kept between repaints by the widget that paints.
class GlyphCache {
 public:
  const QPixmap& Get(uint16_t code, view::Rgb text, view::Rgb back, int fontHeight);

  // A label text on its background, as wide as the text and `height` tall;
  // null when the font's ink reaches outside that box (such a text is drawn
  // straight onto the target instead, where the ink lands on what is there).
  const QPixmap* Label(std::string_view utf8, int height, view::Rgb text, view::Rgb back);

  // The label font of a pixel height and the width of a text in it.
  const QFont& LabelFont(int height);
  int LabelWidth(const QString& text, int height);

  // Cell pixmaps held.
  size_t Size() const {
    size_t n = 0;
    for (const auto& [height, cache] : cache_) n += cache.size();
    return n;
  }
  size_t LabelCount() const { return labels_.size(); }
  void Clear() {
    cache_.clear();
    labels_.clear();
  }

  // Row numbers change as the view scrolls: beyond this many label pixmaps
  // the label cache starts afresh.
  static constexpr size_t kMaxLabels = 4096;

 private:
  struct LabelFace {
    QFont font;
    QFontMetrics metrics;
  };
  const LabelFace& Face(int height);
  std::unordered_map<int, std::unordered_map<uint64_t, QPixmap>> cache_;
  // Key: the text's bytes, then the height and both colours.
  std::unordered_map<std::string, std::optional<QPixmap>> labels_;
  std::unordered_map<int, LabelFace> faces_;
  std::string key_;
};

// The width of a cell's box for a font height (the screen's 20-pixel cells
// sit on a 23-pixel pitch and leave a gap between them).
int CellBoxWidth(int fontHeight);

// Filled rectangles and straight lines of one colour that follow each other
// and join into one rectangle are held back and painted as one; whatever
// else is drawn next paints them first. Everything asked for is on the
// painter once the surface is destroyed or Flush returns.
//
// A painter whose transformation turns y upwards (a printed page in
// hundredths of an inch) takes the surface's units through that
// transformation: every cell, text, line and rectangle is placed where the
// transformation puts it, with its glyphs upright and drawn at the target's
// own resolution, not from pixmaps. The painter's transformation is set
// aside while the surface lives.
class QtSurface final : public view::Surface {
 public:
  QtSurface(QPainter& painter, GlyphCache& cache);
  ~QtSurface() override;
  QtSurface(const QtSurface&) = delete;
  QtSurface& operator=(const QtSurface&) = delete;

  void Flush();

  void Cell(int x, int y, uint16_t code, view::Rgb text, view::Rgb back, int fontHeight) override;
  void Text(int x, int y, std::string_view utf8, int height, view::Rgb text,
            view::Rgb back) override;
  void Line(int x1, int y1, int x2, int y2, view::Rgb pen) override;
  void Rect(int x1, int y1, int x2, int y2, view::Rgb pen) override;
  void FillRect(int x1, int y1, int x2, int y2, view::Rgb color) override;

 private:
  void SetPen(view::Rgb pen);
  // Through the units' transformation (a page whose y grows upwards).
  void MappedCell(int x, int y, uint16_t code, view::Rgb text, view::Rgb back, int fontHeight);
  void MappedText(int x, int y, std::string_view utf8, int height, view::Rgb text,
                  view::Rgb back);
  QFont MappedFont(double pixelHeight) const;
  // Fills `r` (pixels one to one), joined to the held rectangle when it can be.
  void Fill(const QRect& r, view::Rgb color);

  QPainter& painter_;
  GlyphCache& cache_;
  // Painting into pixels one to one (a raster device of single density, no
  // transformation, no antialiasing): straight lines become filled rectangles and labels come
  // from pixmaps. Elsewhere (a printer) everything is drawn as it is asked.
  bool pixelExact_ = false;
  // The painter's transformation turned y upwards: `units_` maps the
  // surface's units to the device, on which the painter now draws directly.
  bool mapped_ = false;
  QTransform units_;
  // Mapped cells: the font size that fits each glyph text into its box.
  std::unordered_map<std::string, int> fittedSize_;
  std::optional<view::Rgb> pen_;
  QRect held_;
  view::Rgb heldColor_;
};

inline QColor ToQColor(view::Rgb c) { return QColor(c.r, c.g, c.b); }

}  // namespace lmr::ui
