// The cell edit control: shows the cells of a CellEdit as the data view's
// glyphs (one box per cell, wrapped over lines), with caret and selection,
// and feeds typed keys, clicks and drags to the model.
#pragma once

#include <QWidget>

#include "search/CellEdit.h"
#include "ui/QtSurface.h"

namespace lmr::ui {

// How the dialogs draw cells: from the glyph pixmaps the application keeps,
// character cells as the hexadecimal display flag shows them.
struct CellLook {
  GlyphCache& glyphs;
  bool hexView = false;
};

// The pixmap of one cell for buttons and labels.
QPixmap CellPixmap(const CellLook& look, const search::EditCell& cell, int fontHeight);

class CVkEdit : public QWidget {
  Q_OBJECT
 public:
  // The widget edits `edit`, which must outlive it, as well as the glyphs
  // of `look`.
  CVkEdit(search::CellEdit& edit, CellLook look, QWidget* parent = nullptr);

  search::CellEdit& Model() { return edit_; }
  // Redraws after the model was changed from outside (a picked cell).
  void Refresh();

  static constexpr int kFontHeight = 19;
  QSize sizeHint() const override { return {640, 80}; }

 Q_SIGNALS:
  // The cells changed (typed, deleted or picked through the widget).
  void Changed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int PerLine() const;
  int LineHeight() const { return kFontHeight + 4; }
  // The cell position (0..Size) nearest to a point.
  int PositionAt(const QPoint& p) const;
  QRect CellRect(int position) const;
  void KeepCaretVisible();

  search::CellEdit& edit_;
  CellLook look_;
  int topLine_ = 0;
};

}  // namespace lmr::ui
