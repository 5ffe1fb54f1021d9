// A surface that keeps every draw call: tests ask what was drawn where, and
// the command-line tool turns a screen into text rows of glyphs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "view/Surface.h"
#include "view/ViewLayout.h"

namespace lmr::view {

struct DrawOp {
  enum class Type { kCell, kText, kLine, kRect, kFill };
  Type type = Type::kCell;
  int x = 0;
  int y = 0;
  int x2 = 0;
  int y2 = 0;
  uint16_t code = 0;
  std::string text;
  Rgb fore;
  Rgb back;
  int height = 0;
};

class RecordingSurface final : public Surface {
 public:
  void Cell(int x, int y, uint16_t code, Rgb text, Rgb back, int fontHeight) override;
  void Text(int x, int y, std::string_view utf8, int height, Rgb text, Rgb back) override;
  void Line(int x1, int y1, int x2, int y2, Rgb pen) override;
  void Rect(int x1, int y1, int x2, int y2, Rgb pen) override;
  void FillRect(int x1, int y1, int x2, int y2, Rgb color) override;

  std::vector<DrawOp> ops;
  void Clear() { ops.clear(); }

  // The last cell drawn at (x, y), if any.
  std::optional<DrawOp> CellAtPoint(int x, int y) const;
  // The last cell drawn at data cell (column, row) of `layout` on data line
  // `line` (1: the row's first line, 2: the second line of continuous rows).
  std::optional<DrawOp> CellAt(const ViewLayout& layout, int column, int row, int line = 1) const;
  // The code of that cell, or 0 when nothing was drawn there.
  uint16_t CodeAt(const ViewLayout& layout, int column, int row, int line = 1) const;
  // The glyph text of that cell ("" when nothing was drawn there).
  std::string GlyphAt(const ViewLayout& layout, int column, int row, int line = 1) const;
  // Every text drawn, in order.
  std::vector<std::string> Texts() const;
};

// Turns what was drawn into text lines, one per data line and chart row of
// every screen row: the row header in columns 0-7, the label from column 9,
// each cell as two columns from column 14; later draws overwrite earlier
// ones, as paint does. Chart rows show "~" for a high level and "_" for a
// low one in trace style, and "#", "." and "?" for on, off and no reading in
// box style. `dataLines` is 1 for frame-mode ASYNC and MODBUS rows, else 2.
std::vector<std::string> RenderText(const std::vector<DrawOp>& ops, const ViewLayout& layout,
                                    int dataLines);

}  // namespace lmr::view
