// Tool-bar pictures and the program icon.
#include "app/ui/ToolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace lmr::ui {

namespace {

// A transparent square, so only the drawn shapes show on any tool-bar background.
QPixmap Canvas(int size = 32) {
  QPixmap pix(size, size);
  pix.fill(Qt::transparent);
  return pix;
}

// A sheet outline whose top-right corner is cut off diagonally, 8 px along each edge.
void Page(QPainter& p, QRectF r) {
  QPainterPath path;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - 8, r.top());
  path.lineTo(r.right(), r.top() + 8);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setPen(QPen(QColor(0x50, 0x60, 0x70), 2));
  p.setBrush(Qt::white);
  p.drawPath(path);
}

}  // namespace

// Each glyph is drawn with antialiasing on a 32-pixel canvas and returned as an icon made from
// that one pixmap.
QIcon ToolIcon(ToolGlyph glyph) {
  QPixmap pix = Canvas();
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  switch (glyph) {
    case ToolGlyph::kNew:
      Page(p, QRectF(7, 3, 18, 26));
      break;
    case ToolGlyph::kOpen:
      p.setPen(QPen(QColor(0x9A, 0x6A, 0x10), 2));
      p.setBrush(QColor(0xF5, 0xC5, 0x42));
      p.drawRoundedRect(QRectF(3, 9, 26, 18), 2, 2);
      p.drawRect(QRectF(3, 6, 10, 4));
      break;
    case ToolGlyph::kSave:
      p.setPen(QPen(QColor(0x1E, 0x3A, 0x6E), 2));
      p.setBrush(QColor(0x3E, 0x6E, 0xC0));
      p.drawRoundedRect(QRectF(4, 4, 24, 24), 3, 3);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(9, 5, 14, 9));
      p.setBrush(QColor(0xDD, 0xDD, 0xDD));
      p.drawRect(QRectF(10, 19, 12, 8));
      break;
    case ToolGlyph::kCopy:
      // The second page is drawn last, so it lies over the lower right of the first.
      Page(p, QRectF(4, 3, 15, 20));
      Page(p, QRectF(13, 9, 15, 20));
      break;
    case ToolGlyph::kHex:
    // Both glyphs share the two coloured cells; the hex glyph writes two digits in them, while the
    // lines glyph draws a red step line below them instead: low from x 2 to 8, high from 8 to 20,
    // low again to 30.
    case ToolGlyph::kLines: {
      p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
      p.setBrush(QColor(0x46, 0xFF, 0x46));
      p.drawRect(QRectF(2, 6, 13, 12));
      p.setBrush(QColor(0x20, 0xF4, 0xF4));
      p.drawRect(QRectF(17, 6, 13, 12));
      // Qt replaces a font that is not installed with a similar one, so the digits are still
      // drawn.
      QFont f("DejaVu Sans Mono");
      f.setPixelSize(10);
      f.setBold(true);
      p.setFont(f);
      if (glyph == ToolGlyph::kHex) {
        p.drawText(QRectF(2, 6, 13, 12), Qt::AlignCenter, "4F");
        p.drawText(QRectF(17, 6, 13, 12), Qt::AlignCenter, "0A");
      } else {
        p.setPen(QPen(QColor(0xD0, 0x20, 0x20), 2));
        p.drawPolyline(QPolygonF({QPointF(2, 28), QPointF(8, 28), QPointF(8, 22), QPointF(20, 22),
                                  QPointF(20, 28), QPointF(30, 28)}));
      }
      break;
    }
    case ToolGlyph::kConnect:
    case ToolGlyph::kDisconnect: {
      // Both draw the same plug: for connect the body spans x 12 to 22, the cable runs from 22 to
      // 30 and the prongs reach the body; for disconnect the body moves to 16 to 26 and the prongs
      // end at 9, leaving a gap, and the dot at bottom left turns from green to red.
      const bool on = glyph == ToolGlyph::kConnect;
      p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
      p.setBrush(QColor(0xB0, 0xB0, 0xB8));
      p.drawRoundedRect(QRectF(on ? 12 : 16, 10, 10, 12), 2, 2);
      p.drawLine(QPointF(on ? 22 : 26, 16), QPointF(30, 16));
      p.drawLine(QPointF(on ? 6 : 4, 13), QPointF(on ? 12 : 9, 13));
      p.drawLine(QPointF(on ? 6 : 4, 19), QPointF(on ? 12 : 9, 19));
      // The status dot is drawn without an outline.
      p.setPen(Qt::NoPen);
      p.setBrush(on ? QColor(0x00, 0xB0, 0x30) : QColor(0xD0, 0x20, 0x20));
      p.drawEllipse(QRectF(1, 23, 8, 8));
      break;
    }
    case ToolGlyph::kStart:
      p.setPen(QPen(QColor(0x10, 0x70, 0x20), 2));
      p.setBrush(QColor(0x30, 0xC0, 0x40));
      // A right-pointing triangle whose tip sits at mid-height, y 16.
      p.drawPolygon(QPolygonF({QPointF(9, 5), QPointF(27, 16), QPointF(9, 27)}));
      break;
    case ToolGlyph::kStop:
      p.setPen(QPen(QColor(0x80, 0x10, 0x10), 2));
      p.setBrush(QColor(0xE0, 0x30, 0x30));
      p.drawRoundedRect(QRectF(7, 7, 18, 18), 2, 2);
      break;
    case ToolGlyph::kAbout: {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x2A, 0x6E, 0xD0));
      p.drawEllipse(QRectF(3, 3, 26, 26));
      QFont f("DejaVu Sans");
      f.setPixelSize(20);
      f.setBold(true);
      p.setFont(f);
      p.setPen(Qt::white);
      p.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, "?");
      break;
    }
  }
  return QIcon(pix);
}

// Drawn at 64 px: the two coloured cells and a step line like the hex and lines glyphs, on a dark
// rounded square.
QIcon AppIcon() {
  QPixmap pix = Canvas(64);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1F, 0x3B, 0x5C));
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
  p.setBrush(QColor(0x46, 0xFF, 0x46));
  p.drawRect(QRectF(10, 14, 20, 14));
  p.setBrush(QColor(0x20, 0xF4, 0xF4));
  p.drawRect(QRectF(34, 14, 20, 14));
  p.setPen(QPen(QColor(0xFF, 0x60, 0x60), 3));
  p.drawPolyline(QPolygonF({QPointF(8, 50), QPointF(18, 50), QPointF(18, 38), QPointF(34, 38),
                            QPointF(34, 50), QPointF(44, 50), QPointF(44, 38), QPointF(56, 38)}));
  return QIcon(pix);
}

}  // namespace lmr::ui
