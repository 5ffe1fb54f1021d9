// The data view widget.
#include "view/ui/CLumarestView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <climits>

namespace lmr::ui {

using view::ScrollRequest;

DisplayFlags& Display() {
  static DisplayFlags flags;
  return flags;
}

CellClipboard& Clipboard() {
  static CellClipboard clipboard;
  return clipboard;
}

namespace {
inline constexpr const char* kMsgLinkFailed = "アナライザーとの通信に失敗しました";
}  // namespace

CLumarestView::CLumarestView(capture::CLumarestDoc& doc, platform::Prompter& prompter,
                             QWidget* parent)
    : QAbstractScrollArea(parent),
      doc_(doc),
      prompter_(prompter),
      core_(std::make_unique<view::DataView>(doc.captureInfo, &doc.lineState)) {
  setObjectName("DataView");
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setMouseTracking(false);
  viewport()->setAutoFillBackground(false);
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &CLumarestView::OnScrollAction);
  timer_.setInterval(10);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &CLumarestView::Tick);
}

CLumarestView::~CLumarestView() { timer_.stop(); }

view::ViewOptions CLumarestView::CurrentOptions() const {
  view::ViewOptions o;
  o.hexView = Display().hexView;
  o.lineDisplay = Display().controlLineDisplay;
  o.displayMode = doc_.settings.displayMode;
  o.lineDrawStyle = doc_.settings.lineDrawStyle;
  o.displayLines = doc_.settings.displayLines;
  return o;
}

void CLumarestView::OnUpdate(Hint hint) {
  switch (hint) {
    case Hint::kRelayout: {
      const QSize size = viewport()->size();
      core_->LayoutForCapture(CurrentOptions(), size.width(), size.height());
      // The control-line display stays on only for captures that monitor the lines.
      Display().controlLineDisplay = core_->options().lineDisplay;
      SyncScrollBar();
      viewport()->update();
      if (onCaptureLaidOut) onCaptureLaidOut();
      emit SelectionChanged();
      return;
    }
    default:
      if (analyzerHint) analyzerHint(hint);
      return;
  }
}

void CLumarestView::StartTimer() {
  Clipboard() = CellClipboard{};
  failureShown_ = false;
  timer_.start();
}

void CLumarestView::Tick() {
  int result = monitorTick ? monitorTick() : 0;
  if (result == 100) {
    // A failed link is reported once, not on every later tick.
    if (!failureShown_) {
      failureShown_ = true;
      prompter_.Message(kMsgLinkFailed, platform::kCaptionConfirm, platform::Icon::Warning);
      if (onLinkFailure) onLinkFailure();
    }
  } else {
    failureShown_ = false;
  }
  timer_.start();
}

void CLumarestView::SyncScrollBar() {
  const view::ScrollBar bar = core_->UpdateScrollBar();
  const int64_t top = std::max<int64_t>(bar.maximum - bar.page + 1, 0);
  scale_ = top > INT_MAX / 2 ? top / (INT_MAX / 2) + 1 : 1;
  syncing_ = true;
  QScrollBar* sb = verticalScrollBar();
  sb->setRange(0, static_cast<int>(top / scale_));
  sb->setPageStep(std::max(bar.page, 1));
  sb->setSingleStep(1);
  sb->setValue(static_cast<int>(std::min(bar.position, top) / scale_));
  syncing_ = false;
}

void CLumarestView::ScrollBy(ScrollRequest request, int64_t thumb) {
  if (doc_.captureInfo.Empty() && request != ScrollRequest::kTop) return;
  core_->Scroll(request, thumb);
  SyncScrollBar();
  viewport()->update();
  emit SelectionChanged();
}

void CLumarestView::OnScrollAction(int action) {
  if (syncing_) return;
  QScrollBar* sb = verticalScrollBar();
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      ScrollBy(ScrollRequest::kLineDown);
      break;
    case QAbstractSlider::SliderSingleStepSub:
      ScrollBy(ScrollRequest::kLineUp);
      break;
    case QAbstractSlider::SliderPageStepAdd:
      ScrollBy(ScrollRequest::kPageDown);
      break;
    case QAbstractSlider::SliderPageStepSub:
      ScrollBy(ScrollRequest::kPageUp);
      break;
    case QAbstractSlider::SliderToMinimum:
      ScrollBy(ScrollRequest::kTop);
      break;
    case QAbstractSlider::SliderToMaximum:
      ScrollBy(ScrollRequest::kBottom);
      break;
    case QAbstractSlider::SliderMove: {
      const int64_t thumb = static_cast<int64_t>(sb->sliderPosition()) * scale_;
      ScrollBy(ScrollRequest::kThumb, thumb);
      break;
    }
    default:
      return;
  }
  // The view decided where the top is; the slider follows it.
  sb->setSliderPosition(sb->value());
}

void CLumarestView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), Qt::white);
  if (core_->layout().surfaceWidth == 0) return;
  QtSurface surface(painter, glyphs_);
  core_->Draw(surface);
}

void CLumarestView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (core_->topIndex() < 0) return;
  core_->Resize(viewport()->width(), viewport()->height());
  SyncScrollBar();
  viewport()->update();
}

void CLumarestView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_PageUp:
      ScrollBy(ScrollRequest::kPageUp);
      return;
    case Qt::Key_PageDown:
      ScrollBy(ScrollRequest::kPageDown);
      return;
    case Qt::Key_Up:
      ScrollBy(ScrollRequest::kLineUp);
      return;
    case Qt::Key_Down:
      ScrollBy(ScrollRequest::kLineDown);
      return;
    case Qt::Key_Home:
      if (event->modifiers() & Qt::ControlModifier) {
        ScrollBy(ScrollRequest::kTop);
        return;
      }
      break;
    case Qt::Key_End:
      if (event->modifiers() & Qt::ControlModifier) {
        ScrollBy(ScrollRequest::kBottom);
        return;
      }
      break;
    default:
      break;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void CLumarestView::wheelEvent(QWheelEvent* event) {
  event->accept();
  if (Measuring()) return;
  const int notches = event->angleDelta().y() / 120;
  for (int i = 0; i < std::abs(notches); ++i)
    ScrollBy(notches > 0 ? ScrollRequest::kLineUp : ScrollRequest::kLineDown);
}

void CLumarestView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !doc_.holdsData || core_->dragging()) return;
  const QPoint p = event->position().toPoint();
  if (core_->MouseDown(p.x(), p.y())) {
    viewport()->update();
    emit SelectionChanged();
  }
}

void CLumarestView::mouseMoveEvent(QMouseEvent* event) {
  if (!core_->dragging()) return;
  const QPoint p = event->position().toPoint();
  if (core_->MouseMove(p.x(), p.y())) {
    viewport()->update();
    emit SelectionChanged();
  }
}

void CLumarestView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) core_->MouseUp();
}

void CLumarestView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !doc_.holdsData) return;
  const QPoint p = event->position().toPoint();
  if (core_->DoubleClick(p.x(), p.y())) {
    viewport()->update();
    emit SelectionChanged();
  }
}

void CLumarestView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu("編集", this);
  QAction* cut = menu.addAction("切り取り(&T)\tCtrl+X");
  QAction* copy = menu.addAction("コピー(&C)\tCtrl+C");
  QAction* paste = menu.addAction("貼り付け(&P)\tCtrl+V");
  // Only copy has work in the data view.
  cut->setEnabled(false);
  paste->setEnabled(false);
  copy->setEnabled(CanCopy());
  connect(copy, &QAction::triggered, this, &CLumarestView::Copy);
  menu.exec(event->globalPos());
}

bool CLumarestView::CanCopy() const { return doc_.holdsData && core_->CanCopy(); }

void CLumarestView::Copy() {
  if (!CanCopy()) return;
  CellClipboard& clip = Clipboard();
  view::CopyResult result = core_->Copy(clip.cells);
  clip.count = result.count;
  // The bytes also go to the desktop clipboard as hexadecimal text.
  QStringList bytes;
  for (int i = 0; i < result.count; ++i)
    bytes << QString("%1")
                 .arg(clip.cells[static_cast<size_t>(i)].operand, 2, 16, QChar('0'))
                 .toUpper();
  QApplication::clipboard()->setText(bytes.join(' '));
  viewport()->update();
  emit SelectionChanged();
}

}  // namespace lmr::ui
