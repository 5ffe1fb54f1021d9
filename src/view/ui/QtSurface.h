// The data view's Surface painted with QPainter: cells are drawn from their
// glyph texts in a Japanese monospace font and kept as pixmaps, so a repaint
// only copies pixmaps.
#pragma once

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <cstdint>
#include <unordered_map>

#include "view/Surface.h"

namespace lmr::ui {

// The monospace font of the cells and labels: Noto Sans Mono CJK JP, then
// IPAGothic, then whatever monospace font the system offers.
QFont CellFont(int pixelHeight);

// Pixmaps of cells, one per code, colours and height.
class GlyphCache {
 public:
  const QPixmap& Get(uint16_t code, view::Rgb text, view::Rgb back, int fontHeight);
  size_t Size() const {
    size_t n = 0;
    for (const auto& [height, cache] : cache_) n += cache.size();
    return n;
  }
  void Clear() { cache_.clear(); }

 private:
  std::unordered_map<int, std::unordered_map<uint64_t, QPixmap>> cache_;
};

// The width of a cell's box for a font height (the screen's 20-pixel cells
// sit on a 23-pixel pitch and leave a gap between them).
int CellBoxWidth(int fontHeight);

class QtSurface final : public view::Surface {
 public:
  QtSurface(QPainter& painter, GlyphCache& cache) : painter_(painter), cache_(cache) {}

  void Cell(int x, int y, uint16_t code, view::Rgb text, view::Rgb back, int fontHeight) override;
  void Text(int x, int y, std::string_view utf8, int height, view::Rgb text,
            view::Rgb back) override;
  void Line(int x1, int y1, int x2, int y2, view::Rgb pen) override;
  void Rect(int x1, int y1, int x2, int y2, view::Rgb pen) override;
  void FillRect(int x1, int y1, int x2, int y2, view::Rgb color) override;

 private:
  QPainter& painter_;
  GlyphCache& cache_;
};

inline QColor ToQColor(view::Rgb c) { return QColor(c.r, c.g, c.b); }

}  // namespace lmr::ui
