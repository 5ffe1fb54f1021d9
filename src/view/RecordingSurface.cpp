// The recording surface and the text picture of a screen.
#include "view/RecordingSurface.h"

#include <algorithm>
#include <map>

#include "view/CellGlyph.h"

namespace lmr::view {

// Each draw call appends one DrawOp in call order, so the vector's order is paint order;
// CellAtPoint and RenderText rely on it to let later draws win.
void RecordingSurface::Cell(int x, int y, uint16_t code, Rgb text, Rgb back, int fontHeight) {
  ops.push_back({DrawOp::Type::kCell, x, y, 0, 0, code, {}, text, back, fontHeight});
}
void RecordingSurface::Text(int x, int y, std::string_view utf8, int height, Rgb text, Rgb back) {
  ops.push_back({DrawOp::Type::kText, x, y, 0, 0, 0, std::string(utf8), text, back, height});
}
// Lines, rectangles and fills store their one colour as both fore and back; RenderText reads fore
// to tell black traces and chart fill colours apart.
void RecordingSurface::Line(int x1, int y1, int x2, int y2, Rgb pen) {
  ops.push_back({DrawOp::Type::kLine, x1, y1, x2, y2, 0, {}, pen, pen, 0});
}
void RecordingSurface::Rect(int x1, int y1, int x2, int y2, Rgb pen) {
  ops.push_back({DrawOp::Type::kRect, x1, y1, x2, y2, 0, {}, pen, pen, 0});
}
void RecordingSurface::FillRect(int x1, int y1, int x2, int y2, Rgb color) {
  ops.push_back({DrawOp::Type::kFill, x1, y1, x2, y2, 0, {}, color, color, 0});
}

// Walks from the newest op backwards, so a point drawn twice yields the cell painted last; only an
// exact match of the recorded point counts.
std::optional<DrawOp> RecordingSurface::CellAtPoint(int x, int y) const {
  for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
    if (it->type == DrawOp::Type::kCell && it->x == x && it->y == y) return *it;
  }
  return std::nullopt;
}

std::optional<DrawOp> RecordingSurface::CellAt(const ViewLayout& l, int column, int row,
                                               int line) const {
  const int y =
      (row * l.rowHeight + l.topMargin + (line == 2 ? l.secondLineOffset : 0)) * l.yDirection;
  return CellAtPoint(l.dataX + column * l.cellWidth, y);
}

uint16_t RecordingSurface::CodeAt(const ViewLayout& l, int column, int row, int line) const {
  auto op = CellAt(l, column, row, line);
  // 0 doubles as "nothing drawn", so a cell drawn with code 0 reads the same as an empty one.
  return op ? op->code : 0;
}

std::string RecordingSurface::GlyphAt(const ViewLayout& l, int column, int row, int line) const {
  auto op = CellAt(l, column, row, line);
  return op ? CellGlyph(op->code).text : std::string();
}

std::vector<std::string> RecordingSurface::Texts() const {
  std::vector<std::string> texts;
  for (const DrawOp& op : ops) {
    if (op.type == DrawOp::Type::kText) texts.push_back(op.text);
  }
  return texts;
}

namespace {

// Splits UTF-8 text into code points' byte sequences.
std::vector<std::string> Characters(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte alone sets the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
    // else four; substr clips a sequence that runs past the end.
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

std::vector<std::string> RenderText(const std::vector<DrawOp>& ops, const ViewLayout& l,
                                    int dataLines) {
  // Without a positive row height and cell width the divisions below have nothing to divide by, so
  // nothing is rendered.
  if (l.rowHeight <= 0 || l.cellWidth <= 0) return {};
  const int x0 = l.rowNumberX - 2;  // the left edge of the cell columns
  // Left of labelX is the header column 0, up to x0 the label column 9, then two columns per cell,
  // the second for the right half; e.g. cellWidth 20, x = x0 + 50: 14 + 2*2 + 1 = 19.
  auto column = [&](int x) {
    if (x < l.labelX) return 0;
    if (x < x0) return 9;
    const int d = x - x0;
    return 14 + 2 * (d / l.cellWidth) + (d % l.cellWidth >= l.cellWidth / 2 ? 1 : 0);
  };
  const int chartBase = dataLines * l.secondLineOffset;
  // (row, text line of the row) -> column -> character
  std::map<std::pair<int, int>, std::map<int, std::string>> grid;
  auto place = [&](int y, int* inLine) -> std::map<int, std::string>* {
    const int yy = y * l.yDirection - l.topMargin;
    if (yy < 0) return nullptr;
    const int row = yy / l.rowHeight;
    if (row >= l.rowsPerScreen) return nullptr;
    const int dy = yy - row * l.rowHeight;
    int line = dy < chartBase ? std::min(dy / l.secondLineOffset, dataLines - 1) : 0;
    if (dy >= chartBase) {
      const int k = l.chartRowHeight > 0 ? (dy - chartBase) / l.chartRowHeight : 0;
      line = dataLines + k;
      if (inLine) *inLine = (dy - chartBase) - k * l.chartRowHeight;
    }
    return &grid[{row, line}];
  };
  auto put = [&](std::map<int, std::string>& cols, int col, const std::string& text) {
    // One column per code point, so a later draw replaces the earlier one column by column.
    for (const std::string& ch : Characters(text)) cols[col++] = ch;
  };
  for (const DrawOp& op : ops) {
    switch (op.type) {
      case DrawOp::Type::kCell:
        if (auto* cols = place(op.y, nullptr)) put(*cols, column(op.x), CellGlyph(op.code).text);
        break;
      case DrawOp::Type::kText:
        if (auto* cols = place(op.y, nullptr)) {
          // Text drawn in its background colour cannot be seen, so it becomes spaces of the same
          // length, erasing what it covers.
          const bool hidden = op.fore == op.back;
          put(*cols, column(op.x), hidden ? std::string(Characters(op.text).size(), ' ') : op.text);
        }
        break;
      case DrawOp::Type::kFill: {
        // A fill is placed by its top edge: the smaller y when y grows downward, the larger when
        // yDirection is negative.
        const int y = l.yDirection > 0 ? std::min(op.y, op.y2) : std::max(op.y, op.y2);
        auto* cols = place(y, nullptr);
        if (!cols) break;
        const char* mark = op.fore == colors::kWhite      ? " "
                           : op.fore == colors::kChartOn  ? "#"
                           : op.fore == colors::kChartOff ? "."
                                                          : "?";
        put(*cols, column(op.x), mark);
        break;
      }
      case DrawOp::Type::kLine: {
        // Horizontal chart traces: high level "~", low level "_".
        if (op.y != op.y2 || op.fore != colors::kBlack || op.x < x0) break;
        int inLine = 0;
        auto* cols = place(op.y, &inLine);
        if (!cols) break;
        // A trace in the upper half of its chart row is a high level, one in the lower half a low
        // level.
        put(*cols, column(op.x), inLine < l.chartRowHeight / 2 ? "~" : "_");
        break;
      }
      case DrawOp::Type::kRect:
        break;
    }
  }
  std::vector<std::string> lines;
  // The map orders keys by row, then by line in the row, so lines come out top to bottom; only
  // keys that received something give a line.
  for (auto& [key, cols] : grid) {
    std::string line;
    int next = 0;
    for (auto& [col, ch] : cols) {
      if (col < next) continue;
      line.append(static_cast<size_t>(col - next), ' ');
      line += ch;
      next = col + 1;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace lmr::view
