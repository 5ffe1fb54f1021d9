// The logic-analyzer view: the capture's sample block as a timing diagram
// painted through QtSurface, with its scroll bar, zoom slider, the marker
// buttons M1 and M2, the wheel and the arrow keys.
#pragma once

#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QWidget>
#include <functional>

#include "capture/Document.h"
#include "logic/LogicViewModel.h"
#include "ui/QtSurface.h"
#include "ui/UiContext.h"

namespace lmr::ui {

class CLogiAnaView : public QWidget {
  Q_OBJECT
 public:
  // Draws the document's samples with the display flags of `context`.
  CLogiAnaView(capture::CLumarestDoc& doc, const UiContext& context, QWidget* parent = nullptr);

  // Takes the current capture's samples again (new capture data).
  void Reload();

  // While it answers true (a measurement runs) the wheel does nothing here.
  std::function<bool()> measuring;

  logic::LogicViewModel& Model() { return model_; }
  QPushButton* M1Button() const { return m1_; }
  QPushButton* M2Button() const { return m2_; }
  QSlider* ZoomSlider() const { return zoom_; }
  QScrollBar* ScrollBar() const { return scroll_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  const capture::CLogiAna* Block() const;
  // Scroll bar and button faces from the model; then a repaint.
  void Changed();

  capture::CLumarestDoc& doc_;
  const UiContext& context_;
  logic::LogicViewModel model_;
  GlyphCache glyphs_;
  QScrollBar* scroll_ = nullptr;
  QSlider* zoom_ = nullptr;
  QPushButton* m1_ = nullptr;
  QPushButton* m2_ = nullptr;
};

}  // namespace lmr::ui
