// The data view widget.
#include "view/ui/CLumarestView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStatusBar>
#include <QWheelEvent>
#include <sys/mman.h>

#include <climits>

#include "ui/WorkerWait.h"

namespace lmr::ui {

using view::ScrollRequest;

namespace {
inline constexpr const char* kMsgLinkFailed = "アナライザーとの通信に失敗しました";

// A picture of `size` in memory taken in large pages where the system offers
// them: a full-screen picture in ordinary pages costs a page fault for every
// 4 KiB the first time it is filled, tens of milliseconds on the window
// thread at the start of a measurement.
QImage LargePagePicture(QSize size) {
  constexpr size_t kLargePage = size_t{2} << 20;
  const size_t bytesPerLine = static_cast<size_t>(size.width()) * 4;
  const size_t bytes = bytesPerLine * static_cast<size_t>(size.height());
  if (bytes == 0) return QImage();
  const size_t mapped = (bytes + 2 * kLargePage - 1) / kLargePage * kLargePage;
  void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return QImage(size, QImage::Format_RGB32);
  const auto base = reinterpret_cast<uintptr_t>(p);
  auto* aligned = reinterpret_cast<uchar*>((base + kLargePage - 1) / kLargePage * kLargePage);
  ::madvise(aligned, mapped - static_cast<size_t>(aligned - static_cast<uchar*>(p)), MADV_HUGEPAGE);
  struct Mapping {
    void* start;
    size_t length;
  };
  auto* mapping = new Mapping{p, mapped};
  return QImage(
      aligned, size.width(), size.height(), static_cast<qsizetype>(bytesPerLine),
      QImage::Format_RGB32,
      [](void* info) {
        auto* m = static_cast<Mapping*>(info);
        ::munmap(m->start, m->length);
        delete m;
      },
      mapping);
}
}  // namespace

CLumarestView::CLumarestView(capture::CLumarestDoc& doc, platform::Prompter& prompter,
                             UiContext& context, QWidget* parent)
    : QAbstractScrollArea(parent),
      doc_(doc),
      prompter_(prompter),
      context_(context),
      core_(std::make_unique<view::DataView>(doc.captureInfo, &doc.lineState)) {
  setObjectName("DataView");
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // The pointer is followed for the time of the record under it.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &CLumarestView::OnScrollAction);
  core_->SetDeferredRowCount(true);
  // Hidden until a status bar takes it.
  timePane_ = new CRecordTimePane(doc.captureInfo, this);
  timePane_->hide();
}

CLumarestView::~CLumarestView() {
  // The worker reads the document's records: it ends before they can go.
  StopRowCount();
}

void CLumarestView::StartRowCount() {
  countJob_ = core_->TakeRowCountJob();
  if (!countJob_) return;
  // The bar knows no rows yet; it comes back with the count.
  verticalScrollBar()->setEnabled(false);
  view::RowCountJob* job = countJob_.get();
  countThread_ = std::thread([this, job] {
    job->Run();
    // The destructor waits for this thread first, so `this` is alive here;
    // what is still queued when the view goes is dropped with it.
    windowQueue_.Post([this, generation = job->generation] { OnRowCountDone(generation); });
  });
}

void CLumarestView::StopRowCount() {
  StopCount();
  if (timePane_) timePane_->Stop();
}

void CLumarestView::StopCount() {
  // The count's layout or records are being replaced: the worker ends at its
  // next check instead of walking the rest of the capture.
  if (countJob_) countJob_->Stop();
  if (countThread_.joinable()) countThread_.join();
  countJob_.reset();
}

void CLumarestView::OnRowCountDone(uint64_t generation) {
  // A count whose layout was replaced meanwhile has been dropped already.
  if (countJob_ && countJob_->generation == generation) FinishRowCount();
}

void CLumarestView::FinishRowCount() {
  if (!countJob_) return;
  if (countThread_.joinable()) countThread_.join();
  const bool taken = core_->AdoptRowCount(std::move(*countJob_));
  countJob_.reset();
  if (!taken) return;
  verticalScrollBar()->setEnabled(!Measuring());
  SyncScrollBar();
  ShowNewest();
  viewport()->update();
}

void CLumarestView::ShowNewest() {
  if (!showNewest_) return;
  showNewest_ = false;
  core_->Scroll(view::ScrollRequest::kBottom);
  SyncScrollBar();
}

view::ViewOptions CLumarestView::CurrentOptions() const {
  view::ViewOptions o;
  o.hexView = context_.options.hexView;
  o.lineDisplay = context_.controlLineDisplay;
  o.displayMode = doc_.settings.displayMode;
  o.lineDrawStyle = doc_.settings.lineDrawStyle;
  o.displayLines = doc_.settings.displayLines;
  return o;
}

void CLumarestView::OnUpdate(Hint hint) {
  switch (hint) {
    case Hint::kRelayout: {
      const QSize size = viewport()->size();
      // After a measurement the view stays on its newest rows.
      showNewest_ = core_->state().measuring && !Measuring() && !doc_.captureInfo.Empty();
      StopRowCount();
      core_->SetMeasuring(Measuring());
      verticalScrollBar()->setEnabled(!Measuring());
      core_->LayoutForCapture(CurrentOptions(), size.width(), size.height());
      search_.Reset();
      if (Measuring()) {
        // Live drawing starts over on a fresh screen.
        firstNotDrawn_ = doc_.captureInfo.Empty() ? doc_.captureInfo.first
                                                  : capture::NextIndex(doc_.captureInfo.last);
        lastDrawn_ = doc_.captureInfo.last;
        livePos_ = {};
        NewLivePicture();
      } else {
        // The picture is kept for the next measurement.
        liveOn_ = false;
      }
      // The control-line display stays on only for captures that monitor the lines.
      context_.controlLineDisplay = core_->options().lineDisplay;
      SyncScrollBar();
      StartRowCount();
      // Nothing reads the records on a worker while a measurement writes them.
      if (timePane_ && !Measuring()) timePane_->Build();
      if (!countJob_) ShowNewest();
      viewport()->update();
      if (onCaptureLaidOut) onCaptureLaidOut();
      Q_EMIT SelectionChanged();
      return;
    }
    case Hint::kExport: {
      // The export reads the records on a worker while its dialog runs.
      MonitoringPause pause(*this);
      if (pause.Still() && runExport) runExport();
      return;
    }
    case Hint::kSearchDialog:
    case Hint::kSearchDialogAgain:
    case Hint::kFindNext:
    case Hint::kFindPrevious:
      RunSearch(hint);
      return;
  }
}

void CLumarestView::RunSearch(Hint hint) {
  const bool dialogAsked = hint == Hint::kSearchDialog || hint == Hint::kSearchDialogAgain;
  if (dialogAsked || !search_.criteria.IsSet()) {
    search::SearchCriteria edited = search_.criteria;
    const bool searchPressed = editCriteria && editCriteria(edited);
    if (searchPressed) search_.criteria = edited;
    if (!searchPressed && dialogAsked) return;
    if (!search_.criteria.IsSet()) {
      search::ReportOutcome(prompter_, search::SearchOutcome::kNotSet);
      return;
    }
  }
  // The live monitoring waits (a step in progress ends first, its window
  // steps included) so the records stay as they are, and showing a hit needs
  // every row.
  MonitoringPause pause(*this);
  if (!pause.Still()) return;
  FinishRowCount();
  prompter_.Busy(true);
  search::SearchOutcome outcome = search::SearchOutcome::kNotFound;
  WaitForWorker(
      [&] {
        outcome = hint == Hint::kFindPrevious ? search_.FindPrevious(doc_.captureInfo)
                                              : search_.FindNext(doc_.captureInfo);
      },
      QEventLoop::ExcludeUserInputEvents);
  prompter_.Busy(false);
  if (outcome != search::SearchOutcome::kHit) {
    search::ReportOutcome(prompter_, outcome);
    return;
  }
  const search::SearchCriteria& c = search_.criteria;
  core_->ShowHit(c.hitStart, c.hitEnd, c.hitKind);
  SyncScrollBar();
  viewport()->update();
  Q_EMIT SelectionChanged();
}

void CLumarestView::ShowRecords(int32_t first, int32_t last, int side) {
  if (doc_.captureInfo.Empty() || Measuring()) return;
  // Placing rows needs every row.
  FinishRowCount();
  core_->ShowHit(first, last,
                 side == 0 ? view::kHitSd : side == 1 ? view::kHitRd : view::kHitBothSides);
  SyncScrollBar();
  viewport()->update();
  Q_EMIT SelectionChanged();
}

CLumarestView::MonitoringPause::MonitoringPause(CLumarestView& view)
    : view_(view), ticking_(view.monitoringOn_) {
  view_.monitoringOn_ = false;
  if (view_.runMonitoring) still_ = view_.runMonitoring(false);
}

CLumarestView::MonitoringPause::~MonitoringPause() {
  if (!ticking_) return;
  view_.monitoringOn_ = true;
  if (view_.runMonitoring) view_.runMonitoring(true);
}

void CLumarestView::StartTimer() {
  failureShown_ = false;
  monitoringOn_ = true;
  if (runMonitoring) runMonitoring(true);
}

void CLumarestView::MonitorResult(int result) {
  if (result == 100) {
    // A failed link is reported once, not on every later step.
    if (!failureShown_) {
      failureShown_ = true;
      prompter_.Message(kMsgLinkFailed, platform::kCaptionConfirm, platform::Icon::Warning);
      if (onLinkFailure) onLinkFailure();
    }
  } else {
    failureShown_ = false;
  }
}

void CLumarestView::SyncScrollBar() {
  const view::ScrollBar bar = core_->UpdateScrollBar();
  // The bottom request puts the top row at maximum − page: the bar's end.
  const int64_t top = std::max<int64_t>(bar.maximum - bar.page, 0);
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
  // Scrolling needs every row.
  FinishRowCount();
  core_->Scroll(request, thumb);
  search_.searchPosition = core_->searchStart();
  search_.criteria.hitEnd = core_->searchStart();
  SyncScrollBar();
  viewport()->update();
  Q_EMIT SelectionChanged();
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
  if (Measuring() && liveOn_) {
    if (live_.size() != viewport()->size()) painter.fillRect(viewport()->rect(), Qt::white);
    painter.drawImage(0, 0, live_);
    return;
  }
  painter.fillRect(viewport()->rect(), Qt::white);
  if (core_->layout().surfaceWidth == 0) return;
  QtSurface surface(painter, glyphs_);
  core_->Draw(surface);
  // The cells under the pointer are known once drawn.
  UpdateTimePane();
}

void CLumarestView::UpdateTimePane() {
  if (!timePane_) return;
  const view::DataSelection& s = core_->selection();
  if (Measuring() || doc_.captureInfo.Empty()) {
    timePane_->ShowNothing();
  } else if (s.Active()) {
    timePane_->ShowSelection(s.startIndex, s.endIndex);
  } else {
    const int cell = pointer_.x() < 0 ? -1 : core_->CellAt(pointer_.x(), pointer_.y());
    timePane_->ShowRecord(cell < 0 ? -1 : core_->cellMap()[static_cast<size_t>(cell)].index);
  }
}

void CLumarestView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (core_->topIndex() < 0) return;
  // A count running for this very size stays valid.
  if (RowCountRunning() && core_->LaidOutFor(viewport()->width(), viewport()->height())) return;
  StopCount();
  core_->Resize(viewport()->width(), viewport()->height());
  StartRowCount();
  if (Measuring() && liveOn_) {
    NewLivePicture();
    PaintLive([this](QtSurface& surface) {
      livePos_ = core_->renderer()->RepaintLive(core_->state(), surface, firstNotDrawn_, livePos_);
    });
  } else {
    SyncScrollBar();
  }
  viewport()->update();
}

void CLumarestView::keyPressEvent(QKeyEvent* event) {
  if (Measuring()) return;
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
    Q_EMIT SelectionChanged();
  }
}

void CLumarestView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  pointer_ = p;
  if (!core_->dragging()) {
    UpdateTimePane();
    return;
  }
  if (core_->MouseMove(p.x(), p.y())) {
    viewport()->update();
    Q_EMIT SelectionChanged();
  }
}

bool CLumarestView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Leave) {
    pointer_ = {-1, -1};
    UpdateTimePane();
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void CLumarestView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) core_->MouseUp();
}

void CLumarestView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !doc_.holdsData) return;
  const QPoint p = event->position().toPoint();
  if (core_->DoubleClick(p.x(), p.y())) {
    viewport()->update();
    Q_EMIT SelectionChanged();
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
  // The copy buffer the transmit page pastes from: the bytes without a
  // check-code range (one left from a copied entry would not fit them).
  settings::TxCopyBuffer& clip = context_.copyBuffer;
  static_assert(settings::kTxEntryMaxCells == view::kClipboardCells);
  view::CopyResult result = core_->Copy(clip.cells);
  clip.count = result.count;
  clip.crcStart = 0;
  clip.crcEnd = 0;
  // The bytes also go to the desktop clipboard as hexadecimal text.
  QStringList bytes;
  for (int i = 0; i < result.count; ++i)
    bytes << QString("%1")
                 .arg(clip.cells[static_cast<size_t>(i)].operand, 2, 16, QChar('0'))
                 .toUpper();
  QApplication::clipboard()->setText(bytes.join(' '));
  if (result.truncated) {
    if (auto* frame = qobject_cast<QMainWindow*>(window()))
      frame->statusBar()->showMessage("先頭の 256 バイトをコピーしました", 5000);
  }
  viewport()->update();
  Q_EMIT SelectionChanged();
}

}  // namespace lmr::ui

namespace lmr::ui {

void CLumarestView::NewLivePicture() {
  if (live_.size() != viewport()->size()) live_ = LargePagePicture(viewport()->size());
  live_.fill(Qt::white);
  liveOn_ = !live_.isNull();
  if (core_->renderer() == nullptr) return;
  PaintLive([this](QtSurface& surface) { core_->renderer()->DrawFrame(core_->state(), surface); });
}

void CLumarestView::PaintLive(const std::function<void(QtSurface&)>& draw) {
  if (!liveOn_ || core_->renderer() == nullptr || core_->layout().visibleCells <= 0) return;
  QPainter painter(&live_);
  QtSurface surface(painter, glyphs_);
  draw(surface);
}

void CLumarestView::DrawNewRows() {
  const capture::CaptureInfo& info = doc_.captureInfo;
  if (info.Empty() || !liveOn_ || info.last == lastDrawn_) return;
  int32_t start = lastDrawn_ < 0 ? info.first : capture::NextIndex(lastDrawn_);
  int64_t count = capture::RecordCount(info, start, info.last);
  const view::ViewLayout& l = core_->layout();
  if (l.visibleCells > 0 && core_->options().displayMode == view::kContinuousMode &&
      count > l.visibleCells) {
    // More new records than the screen holds: only the newest screenful is
    // drawn, at the cells they would have reached (one cell per record).
    const int64_t skip = count - l.visibleCells;
    const int64_t cell =
        (livePos_.row * int64_t{l.cellsPerRow} + livePos_.column + skip) % l.visibleCells;
    livePos_ = {static_cast<int>(cell % l.cellsPerRow), static_cast<int>(cell / l.cellsPerRow)};
    start = static_cast<int32_t>((start + skip) % capture::kCaptureCapacity);
    count = l.visibleCells;
  }
  PaintLive([&](QtSurface& surface) {
    view::DrawRowsArgs args;
    args.live = true;
    args.start = start;
    args.maxCount = count;
    args.startPos = livePos_;
    livePos_ = core_->renderer()->DrawRows(core_->state(), surface, args);
  });
  lastDrawn_ = info.last;
  firstNotDrawn_ = capture::NextIndex(info.last);
  viewport()->update();
}

void CLumarestView::DrawLiveIdle(uint32_t idle10ms) {
  PaintLive([&](QtSurface& surface) {
    core_->renderer()->DrawLiveIdle(core_->state(), surface, firstNotDrawn_, idle10ms);
  });
  viewport()->update();
}

void CLumarestView::RefreshStatus() {
  if (onRefreshStatus) onRefreshStatus();
}

void CLumarestView::RefreshFrame() {
  if (onRefreshFrame) onRefreshFrame();
}

void CLumarestView::Relayout() { OnUpdate(Hint::kRelayout); }

void CLumarestView::SetScrollEnabled(bool enabled) { verticalScrollBar()->setEnabled(enabled); }

void CLumarestView::AdvanceModbusTracking(const link::ModbusRedraws& redraws) {
  if (!redraws.Any()) return;
  lastModbusRedraws_ = redraws;
  // The renderer redraws the requested records it still holds among the last
  // four data cells of their direction. A request it does not find is
  // dropped: that record was drawn after its mark (already in the right
  // colours) or has left the cells the renderer tracks.
  std::array<int32_t, 2> sd = redraws.sd;
  std::array<int32_t, 2> rd = redraws.rd;
  PaintLive([&](QtSurface& surface) {
    core_->renderer()->RedrawModbusCells(core_->state(), surface, sd, rd);
  });
  viewport()->update();
}

// The renderer's remembered cells went with the relayout that starts every
// measurement (it makes a new renderer); only the last request is left.
void CLumarestView::ResetModbusTracking() { lastModbusRedraws_ = {}; }

// The logic-analyzer view reloads its samples itself when it is shown.
void CLumarestView::ReloadLogic() {}

void CLumarestView::Invalidate() { viewport()->update(); }

}  // namespace lmr::ui
