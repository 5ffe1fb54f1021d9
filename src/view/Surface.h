// The abstract drawing target of the data view: the row renderer draws cells,
// texts, lines and rectangles through it; the desktop paints them with
// QPainter, the tests and the command-line tool record them.
#pragma once

#include <cstdint>
#include <string_view>

namespace lmr::view {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

// The colours of the view.
namespace colors {
inline constexpr Rgb kBlack{0x00, 0x00, 0x00};
inline constexpr Rgb kWhite{0xFF, 0xFF, 0xFF};
inline constexpr Rgb kSdBack{0x46, 0xFF, 0x46};
inline constexpr Rgb kRdBack{0x20, 0xF4, 0xF4};
inline constexpr Rgb kErrorBack{0xF0, 0x80, 0xF0};
inline constexpr Rgb kIdleBack{0xF0, 0xF0, 0x8C};
inline constexpr Rgb kStampBack{0xC4, 0xC4, 0xC4};
inline constexpr Rgb kGreyText{0xE0, 0xE0, 0xE0};  // I2C conditions, MODBUS frame codes 1 and 4
inline constexpr Rgb kGreyBack{0xA0, 0xA0, 0xA0};
inline constexpr Rgb kModbusMarkBack{0xF8, 0x20, 0xF8};  // MODBUS frame code 5
inline constexpr Rgb kHighlightText{0xFF, 0xFF, 0xFF};
inline constexpr Rgb kHighlightBack{0xFF, 0x00, 0x00};
inline constexpr Rgb kChartOn{0xFF, 0x60, 0x60};
inline constexpr Rgb kChartOff{0x30, 0xFF, 0x30};
inline constexpr Rgb kChartUnknown{0xA0, 0xA0, 0xA0};
}  // namespace colors

// All coordinates are in the units of the layout that the caller drew with:
// pixels with y growing downwards on the screen, hundredths of an inch in
// print, where the renderer already passes negative y (the printer's y grows
// upwards). A cell or text is anchored at its top-left corner (on paper: the
// corner with the larger y). Rectangles are given by two opposite corners;
// the second corner is exclusive as with QRect::adjusted / GDI rectangles.
class Surface {
 public:
  virtual ~Surface() = default;

  // One cell: the glyph of `code` (see CellGlyph.h) in the cell font of
  // height `fontHeight` (20 on screen, 38 in print), on an opaque background.
  virtual void Cell(int x, int y, uint16_t code, Rgb text, Rgb back, int fontHeight) = 0;
  // A row number or label in the label font (a monospace font) of `height`,
  // UTF-8, on an opaque background.
  virtual void Text(int x, int y, std::string_view utf8, int height, Rgb text, Rgb back) = 0;
  // A 1-unit line from (x1, y1) to (x2, y2).
  virtual void Line(int x1, int y1, int x2, int y2, Rgb pen) = 0;
  // A 1-unit outline.
  virtual void Rect(int x1, int y1, int x2, int y2, Rgb pen) = 0;
  // A filled rectangle, outline in the same colour.
  virtual void FillRect(int x1, int y1, int x2, int y2, Rgb color) = 0;
};

}  // namespace lmr::view
