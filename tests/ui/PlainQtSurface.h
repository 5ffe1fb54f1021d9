// Every Surface call handed straight to QPainter, one call each, as the
// surface's contract reads: the picture QtSurface must paint, however it
// paints it faster. The tests compare the two pixel by pixel, and the repaint
// benchmark measures QtSurface against it.
#pragma once

#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <cstdlib>

#include "ui/QtSurface.h"

namespace lmr::ui::test {

class PlainQtSurface final : public view::Surface {
 public:
  PlainQtSurface(QPainter& painter, GlyphCache& cells) : painter_(painter), cells_(cells) {}

  void Cell(int x, int y, uint16_t code, view::Rgb text, view::Rgb back, int fontHeight) override {
    painter_.drawPixmap(x, y, cells_.Get(code, text, back, fontHeight));
  }
  void Text(int x, int y, std::string_view utf8, int height, view::Rgb text,
            view::Rgb back) override {
    const QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const QFont font = CellFont(height);
    const QRect box(x, y, QFontMetrics(font).horizontalAdvance(s), height);
    painter_.fillRect(box, ToQColor(back));
    painter_.setFont(font);
    painter_.setPen(ToQColor(text));
    painter_.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, s);
  }
  void Line(int x1, int y1, int x2, int y2, view::Rgb pen) override {
    painter_.setPen(QPen(ToQColor(pen), 1));
    painter_.drawLine(x1, y1, x2, y2);
  }
  void Rect(int x1, int y1, int x2, int y2, view::Rgb pen) override {
    painter_.setPen(QPen(ToQColor(pen), 1));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawRect(QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized().adjusted(0, 0, -1, -1));
  }
  void FillRect(int x1, int y1, int x2, int y2, view::Rgb color) override {
    painter_.fillRect(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                            QSize(std::abs(x2 - x1), std::abs(y2 - y1))),
                      ToQColor(color));
  }

 private:
  QPainter& painter_;
  GlyphCache& cells_;
};

}  // namespace lmr::ui::test
