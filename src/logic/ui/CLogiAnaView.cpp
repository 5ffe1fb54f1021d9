// The logic-analyzer view widget.
#include "logic/ui/CLogiAnaView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

#include "logic/LogicPainter.h"

namespace lmr::ui {

namespace {

// A style sheet that sets a push button's background, used to light the active marker's button.
QString Face(view::Rgb c) {
  return QString("QPushButton { background-color: rgb(%1, %2, %3); }").arg(c.r).arg(c.g).arg(c.b);
}

}  // namespace

// The buttons and the slider take no focus, so the arrow keys keep reaching keyPressEvent for
// marker moves. Each control only changes the model and then calls Changed, which snaps and
// repaints.
CLogiAnaView::CLogiAnaView(capture::CLumarestDoc& doc, const UiContext& context, QWidget* parent)
    : QWidget(parent), doc_(doc), context_(context) {
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(false);
  m1_ = new QPushButton("M1", this);
  m1_->setGeometry(200, 6, 40, 24);
  m1_->setFocusPolicy(Qt::NoFocus);
  m2_ = new QPushButton("M2", this);
  m2_->setGeometry(250, 6, 40, 24);
  m2_->setFocusPolicy(Qt::NoFocus);
  zoom_ = new QSlider(Qt::Horizontal, this);
  zoom_->setGeometry(44, 6, 106, 30);
  zoom_->setRange(0, logic::kZoomCount - 1);
  zoom_->setValue(logic::kInitialZoom);
  zoom_->setPageStep(1);
  zoom_->setFocusPolicy(Qt::NoFocus);
  scroll_ = new QScrollBar(Qt::Horizontal, this);
  scroll_->setRange(0, logic::kSampleCount + 1);
  connect(m1_, &QPushButton::clicked, this, [this] {
    model_.PressM1();
    Changed();
  });
  connect(m2_, &QPushButton::clicked, this, [this] {
    model_.PressM2();
    Changed();
  });
  connect(zoom_, &QSlider::valueChanged, this, [this](int value) {
    model_.SetZoom(value);
    Changed();
  });
  connect(scroll_, &QScrollBar::actionTriggered, this, [this](int action) {
    using logic::ScrollAction;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub:
        model_.Scroll(ScrollAction::kLineLeft);
        break;
      case QAbstractSlider::SliderSingleStepAdd:
        model_.Scroll(ScrollAction::kLineRight);
        break;
      case QAbstractSlider::SliderPageStepSub:
        model_.Scroll(ScrollAction::kPageLeft);
        break;
      case QAbstractSlider::SliderPageStepAdd:
        model_.Scroll(ScrollAction::kPageRight);
        break;
      // A drag goes through SetPosition, and Changed then snaps it onto the trigger's grid.
      case QAbstractSlider::SliderMove:
        model_.SetPosition(scroll_->sliderPosition());
        break;
      // Other actions return here, so no repaint is queued for them.
      default:
        return;
    }
    // The model decides where the bar goes, not the bar's own step.
    QMetaObject::invokeMethod(this, [this] { Changed(); }, Qt::QueuedConnection);
  });
  Reload();
}

// Only when bit 0 of captureFlags is set is the logic block used. Otherwise the result is null,
// which the model treats as no data.
const capture::CLogiAna* CLogiAnaView::Block() const {
  const auto& info = doc_.captureInfo;
  return (info.captureFlags & 1) != 0 ? &info.logic : nullptr;
}

void CLogiAnaView::Reload() {
  model_.Reload(Block(), doc_.captureInfo.settings.laRange, width());
  Changed();
}

// Snaps, then syncs the bar; the page step is kept at least 1 when nothing is visible. The marker
// buttons are enabled only with data, and the active one takes its marker's colour.
void CLogiAnaView::Changed() {
  model_.Snap();
  scroll_->setPageStep(std::max(1, model_.Visible()));
  scroll_->setValue(model_.Position());
  using logic::MarkerState;
  const MarkerState s = model_.State();
  m1_->setEnabled(s != MarkerState::kNoData);
  m2_->setEnabled(s != MarkerState::kNoData);
  const view::Rgb grey{240, 240, 240};
  m1_->setStyleSheet(Face(s == MarkerState::kM1Active ? logic::kM1Color : grey));
  m2_->setStyleSheet(Face(s == MarkerState::kM2Active ? logic::kM2Color : grey));
  update();
}

// Snapped again so that a paint never shows an unsnapped position. The height passed to the
// painter leaves out the scroll bar along the bottom.
void CLogiAnaView::paintEvent(QPaintEvent*) {
  model_.Snap();
  QPainter painter(this);
  QtSurface surface(painter, glyphs_);
  logic::PaintLogicView(surface, model_, doc_.captureInfo, Block(), doc_.settings.displayLines,
                        context_.options.hexView, width(), height() - scroll_->height());
}

// The bar keeps its hinted height along the bottom edge, and the model recomputes how many samples
// fit in the new width.
void CLogiAnaView::resizeEvent(QResizeEvent*) {
  const int barHeight = scroll_->sizeHint().height();
  scroll_->setGeometry(0, height() - barHeight, width(), barHeight);
  model_.Resize(width());
  Changed();
}

void CLogiAnaView::wheelEvent(QWheelEvent* event) {
  // While measuring is set and returns true, the wheel goes to QWidget's default handling instead
  // of scrolling.
  if (measuring && measuring()) {
    QWidget::wheelEvent(event);
    return;
  }
  // Only the sign of the vertical delta matters: each event moves one division.
  model_.Wheel(event->angleDelta().y());
  Changed();
  event->accept();
}

void CLogiAnaView::keyPressEvent(QKeyEvent* event) {
  // Keys other than Left and Right go to QWidget's default handling.
  if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) {
    QWidget::keyPressEvent(event);
    return;
  }
  model_.Arrow(event->key() == Qt::Key_Right, (event->modifiers() & Qt::ShiftModifier) != 0);
  Changed();
}

}  // namespace lmr::ui
