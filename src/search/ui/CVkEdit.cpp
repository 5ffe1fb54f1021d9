// The cell edit control.
#include "search/ui/CVkEdit.h"

#include <QKeyEvent>
#include <QPainter>

namespace lmr::ui {
namespace {

// Blank space in pixels between the frame and the cells on every side, used alike by layout, hit
// testing and the minimum size.
constexpr int kMargin = 4;
constexpr view::Rgb kText{0, 0, 0};
constexpr view::Rgb kBack{255, 255, 255};
// Selected cells draw white on navy whatever their kind, hiding the kind colours.
constexpr view::Rgb kSelectedText{255, 255, 255};
constexpr view::Rgb kSelectedBack{0, 0, 128};

// Cells sent with an error and check bytes show their byte on a colour of
// their own, so the byte stays readable in the edit.
view::Rgb BackOf(search::CellKind kind) {
  // kHalfDigit also gets its own yellow; every other kind uses the plain white back.
  switch (kind) {
    case search::CellKind::kPeOutput:
      return {255, 170, 200};
    case search::CellKind::kFeOutput:
      return {170, 210, 255};
    case search::CellKind::kCheck:
      return {190, 240, 190};
    case search::CellKind::kHalfDigit:
      return {255, 240, 150};
    default:
      return kBack;
  }
}

uint16_t GlyphOf(const search::EditCell& cell, bool hexView) {
  using K = search::CellKind;
  // PE and FE output cells take the glyph of a plain character of the same byte, so only the
  // background tells them apart.
  if (cell.kind == K::kPeOutput || cell.kind == K::kFeOutput)
    return *search::EditCellGlyph(search::EditCell::Character(cell.value), hexView);
  // A cell no list shows is drawn as "??".
  return search::EditCellGlyph(cell, hexView).value_or(0);
}

}  // namespace

QPixmap CellPixmap(const CellLook& look, const search::EditCell& cell, int fontHeight) {
  // Shared by the edit and the dialog's buttons, which pass their own font heights such as 17 and
  // 19.
  return look.glyphs.Get(GlyphOf(cell, look.hexView), kText, BackOf(cell.kind), fontHeight);
}

CVkEdit::CVkEdit(search::CellEdit& edit, CellLook look, QWidget* parent)
    : QWidget(parent), edit_(edit), look_(look) {
  setFocusPolicy(Qt::StrongFocus);
  // Input methods are off, so typed keys arrive as key events with text, which keyPressEvent turns
  // into bytes.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setCursor(Qt::IBeamCursor);
  // Room for at least one line of cells inside the margins.
  setMinimumSize(200, LineHeight() + 2 * kMargin);
}

void CVkEdit::Refresh() {
  KeepCaretVisible();
  update();
}

int CVkEdit::PerLine() const {
  // At least 1 even when the widget is narrower than one cell, so the divisions in CellRect,
  // PositionAt and the caret keys never divide by zero.
  return std::max(1, (width() - 2 * kMargin) / CellBoxWidth(kFontHeight));
}

QRect CVkEdit::CellRect(int position) const {
  // The line is counted from topLine_, so cells above the view get negative rows.
  const int line = position / PerLine() - topLine_;
  const int column = position % PerLine();
  const int w = CellBoxWidth(kFontHeight);
  return QRect(kMargin + column * w, kMargin + line * LineHeight(), w, kFontHeight);
}

int CVkEdit::PositionAt(const QPoint& p) const {
  const int w = CellBoxWidth(kFontHeight);
  const int line = std::max(0, (p.y() - kMargin) / LineHeight()) + topLine_;
  // Adding w/2 rounds to the nearest gap between cells: with w 10, x 20 gives (20 - 4 + 5) / 10 =
  // 2, the caret before cell 2. The column may equal PerLine, the end of a line.
  const int column = std::clamp((p.x() - kMargin + w / 2) / w, 0, PerLine());
  return std::clamp(line * PerLine() + column, 0, edit_.Size());
}

void CVkEdit::KeepCaretVisible() {
  const int lines = std::max(1, (height() - 2 * kMargin) / LineHeight());
  const int caretLine = edit_.Caret() / PerLine();
  if (caretLine < topLine_) topLine_ = caretLine;
  if (caretLine >= topLine_ + lines) topLine_ = caretLine - lines + 1;
}

void CVkEdit::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), isEnabled() ? Qt::white : palette().color(QPalette::Window));
  p.setPen(palette().color(QPalette::Mid));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  const auto& cells = edit_.Cells();
  const int first = topLine_ * PerLine();
  // Drawing starts at the first visible line and stops at the first cell whose top is below the
  // widget.
  for (int i = first; i < edit_.Size(); ++i) {
    const QRect r = CellRect(i);
    if (r.top() > height()) break;
    const search::EditCell& cell = cells[static_cast<size_t>(i)];
    const bool selected = i >= edit_.SelectionStart() && i < edit_.SelectionEnd();
    const uint16_t glyph = GlyphOf(cell, look_.hexView);
    const QPixmap& pix = selected
                             ? look_.glyphs.Get(glyph, kSelectedText, kSelectedBack, kFontHeight)
                             : look_.glyphs.Get(glyph, kText, BackOf(cell.kind), kFontHeight);
    p.drawPixmap(r.topLeft(), pix);
  }
  if (hasFocus() && isEnabled()) {
    // The caret is a 2 px bar at the left of its cell; at Size() that is the slot after the last
    // cell.
    const QRect c = CellRect(edit_.Caret());
    p.fillRect(QRect(c.left(), c.top(), 2, c.height()), Qt::black);
  }
}

void CVkEdit::keyPressEvent(QKeyEvent* event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  bool changed = false;
  switch (event->key()) {
    case Qt::Key_Left:
      // Left or Right without Shift collapses a selection to its start or end and moves no
      // further.
      if (!shift && edit_.HasSelection())
        edit_.SetCaret(edit_.SelectionStart());
      else
        edit_.SetCaret(edit_.Caret() - 1, shift);
      break;
    case Qt::Key_Right:
      if (!shift && edit_.HasSelection())
        edit_.SetCaret(edit_.SelectionEnd());
      else
        edit_.SetCaret(edit_.Caret() + 1, shift);
      break;
    case Qt::Key_Up:
      // Up and Down move by a whole line of cells; Home and End go to the ends of all the content.
      edit_.SetCaret(edit_.Caret() - PerLine(), shift);
      break;
    case Qt::Key_Down:
      edit_.SetCaret(edit_.Caret() + PerLine(), shift);
      break;
    case Qt::Key_Home:
      edit_.SetCaret(0, shift);
      break;
    case Qt::Key_End:
      edit_.SetCaret(edit_.Size(), shift);
      break;
    case Qt::Key_Backspace:
      changed = edit_.Backspace();
      break;
    case Qt::Key_Delete:
      changed = edit_.Delete();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // The dialog's default button, Cancel and focus moves.
      QWidget::keyPressEvent(event);
      return;
    default:
      if (event->matches(QKeySequence::SelectAll)) {
        edit_.SelectAll();
        break;
      }
      // Ctrl shortcuts and keys without text go to the base class.
      if (event->text().isEmpty() || (event->modifiers() & Qt::ControlModifier)) {
        QWidget::keyPressEvent(event);
        return;
      }
      // Typed characters arrive as single bytes: ASCII and the half-width
      // katakana of the instrument's character set.
      for (QChar ch : event->text()) {
        // U+FF61..U+FF9F map to bytes 0xA1..0xDF, e.g. U+FF71 gives 0xA1 + 0x10 = 0xB1; other
        // characters are dropped. Type comes first in the or, so every character is typed.
        const char16_t u = ch.unicode();
        if (u >= 0x20 && u < 0x7F)
          changed = edit_.Type(static_cast<char>(u)) || changed;
        else if (u >= 0xFF61 && u <= 0xFF9F)
          changed = edit_.Type(static_cast<char>(0xA1 + (u - 0xFF61))) || changed;
      }
      break;
  }
  // Every handled key refreshes; Changed is sent only when the content changed, not for caret
  // moves.
  Refresh();
  if (changed) Q_EMIT Changed();
}

void CVkEdit::mousePressEvent(QMouseEvent* event) {
  // Focus comes first so the caret is drawn; Shift-click extends the selection.
  setFocus();
  edit_.SetCaret(PositionAt(event->position().toPoint()),
                 event->modifiers() & Qt::ShiftModifier);
  update();
}

void CVkEdit::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  // Dragging with the left button extends the selection, and Refresh scrolls the view as the caret
  // leaves it.
  edit_.SetCaret(PositionAt(event->position().toPoint()), true);
  Refresh();
}

// Repaint to show or hide the caret, which is drawn only with focus.
void CVkEdit::focusInEvent(QFocusEvent*) { update(); }
void CVkEdit::focusOutEvent(QFocusEvent*) { update(); }

}  // namespace lmr::ui
