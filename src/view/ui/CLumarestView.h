// The main window's data view: the capture as rows of cells on a scroll area,
// painted through QtSurface from the view core, with scrolling by bar, keys
// and wheel, mouse selection, copy and the edit pop-up menu, and the 10 ms
// timer that drives live monitoring.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <thread>

#include "capture/Document.h"
#include "link/Monitor.h"
#include "platform/Prompter.h"
#include "search/SearchCommand.h"
#include "settings/MeasurementSettings.h"
#include "ui/QtSurface.h"
#include "ui/UiContext.h"
#include "ui/WindowQueue.h"
#include "view/DataView.h"
#include "view/ui/CRecordTimePane.h"

namespace lmr::ui {

// The document update hints the main frame sends to the view.
enum class Hint : int {
  kRelayout = 1,
  kSearchDialog = 3,
  kFindNext = 4,
  kFindPrevious = 5,
  kSearchDialogAgain = 6,
  kExport = 7,
};

class CLumarestView : public QAbstractScrollArea, public link::MonitorView {
  Q_OBJECT
 public:
  // The view reads its display flags from `context` (and keeps the control-line
  // display there), and its copy fills the context's copy buffer.
  CLumarestView(capture::CLumarestDoc& doc, platform::Prompter& prompter, UiContext& context,
                QWidget* parent = nullptr);
  ~CLumarestView() override;

  // Carries out a document update hint.
  void OnUpdate(Hint hint);

  // Starts (true) or stops the 10 ms live-monitoring steps, which run on the
  // link worker and report to MonitorResult. Stopping waits until a step in
  // progress has ended; false when it could not wait.
  std::function<bool(bool run)> runMonitoring;
  // What a monitoring step returned; 100 means the link failed.
  void MonitorResult(int result);
  // Called when a step reported the failure (after its message).
  std::function<void()> onLinkFailure;
  // Live monitoring asks for the line panes and the status pane (status) or
  // for all panes and the commands (frame) to be redrawn.
  std::function<void()> onRefreshStatus;
  std::function<void()> onRefreshFrame;
  // Called after a relayout of a capture (the status pane is rebound).
  std::function<void()> onCaptureLaidOut;
  // Whether a measurement runs.
  std::function<bool()> measuring;

  // The monitoring begins when the view is first shown, and ends when the
  // window closes.
  void StartTimer();
  void StopTimer() {
    monitoringOn_ = false;
    if (runMonitoring) runMonitoring(false);
  }

  // Keeps the live monitoring still while it lives, so that a reader on
  // another thread (search, export, printing) sees records nothing writes:
  // waits until a monitoring step in progress has ended, and lets the
  // monitoring go on afterwards if it ran before.
  class MonitoringPause {
   public:
    explicit MonitoringPause(CLumarestView& view);
    ~MonitoringPause();
    MonitoringPause(const MonitoringPause&) = delete;
    MonitoringPause& operator=(const MonitoringPause&) = delete;
    // False when a step could not be waited for (the pause was asked for from
    // inside one): the caller must not read the records then.
    bool Still() const { return still_; }

   private:
    CLumarestView& view_;
    bool ticking_;
    bool still_ = true;
  };

  // The search commands (hints 3 to 6): the dialog on a copy of the
  // criteria where asked for or while none is set, then the search from the
  // search position, on a worker while the window keeps painting; a hit is
  // scrolled into view and highlighted, otherwise the message is shown.
  void RunSearch(Hint hint);
  search::ViewSearch& Search() { return search_; }
  // Opens the search dialog on `criteria`; true when it ended with "検索".
  // The frame supplies the dialog; tests replace it.
  std::function<bool(search::SearchCriteria& criteria)> editCriteria;
  // Runs the export dialog on the document (the view keeps the monitoring
  // still meanwhile); the frame supplies it.
  std::function<void()> runExport;

  bool CanCopy() const;
  void Copy();

  // Highlights the data and error records from ring index `first` to `last`
  // of one side (0 SD, 1 RD) or both (2) as a search hit is, and scrolls
  // them into view.
  void ShowRecords(int32_t first, int32_t last, int side);
  // Before a step writes records or the capture is replaced; the view's own
  // row count stops first.
  std::function<void()> onReleaseRecords;

  // Frame-mode row counts run on a worker after a relayout; the first screen
  // is painted without them. The count is taken on this thread once it is
  // done. FinishRowCount waits for a running count and takes it now: call it
  // before anything changes the capture's records or needs rows beyond the
  // first screen (the worker reads the records while it runs).
  void FinishRowCount();
  // Scrolls to the newest rows once they are counted, when a measurement
  // has just ended.
  void ShowNewest();
  // Stops a running count midway, waits the few thousand records until the
  // worker notices and drops it: for a caller that replaces the records
  // anyway and then lays the capture out again (which counts anew). The
  // record times' checkpoints, built on a worker of their own after each
  // layout, are stopped and dropped with it.
  void StopRowCount();
  bool RowCountRunning() const { return countJob_ != nullptr; }

  // The status bar's pane that shows the time of the record under the
  // pointer or of the selection; whoever lays out the status bar takes it.
  CRecordTimePane* TimePane() const { return timePane_; }

  view::DataView& Core() { return *core_; }
  const capture::CLumarestDoc& Document() const { return doc_; }
  platform::Prompter& MessagePrompter() { return prompter_; }
  const GlyphCache& Glyphs() const { return glyphs_; }
  // The view options from the document and the display flags.
  view::ViewOptions CurrentOptions() const;

  // Live drawing while a measurement runs.
  void DrawNewRows() override;
  void DrawLiveIdle(uint32_t idle10ms) override;
  void RefreshStatus() override;
  void RefreshFrame() override;
  void Relayout() override;
  void SetScrollEnabled(bool enabled) override;
  void AdvanceModbusTracking(const link::ModbusRedraws& redraws) override;
  void ResetModbusTracking() override;
  void ReloadLogic() override;
  void Invalidate() override;
  void ReleaseRecords() override {
    StopRowCount();
    if (onReleaseRecords) onReleaseRecords();
  }
  // The first record live drawing has not drawn yet (−1 before the first).
  int32_t FirstNotDrawn() const { return firstNotDrawn_; }
  // The last MODBUS cell-redraw request live drawing received (all −1 before
  // the first of the measurement).
  const link::ModbusRedraws& LastModbusRedraws() const { return lastModbusRedraws_; }

 Q_SIGNALS:
  void SelectionChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void ScrollBy(view::ScrollRequest request, int64_t thumb = 0);
  // Starts the count the last layout left pending (if any) on a worker.
  void StartRowCount();
  void StopCount();
  // The time pane speaks of the selection, else of the record under the
  // pointer (as last drawn).
  void UpdateTimePane();
  void OnRowCountDone(uint64_t generation);
  void SyncScrollBar();
  void OnScrollAction(int action);
  // Paints into the live picture that the screen shows while measuring.
  void PaintLive(const std::function<void(QtSurface&)>& draw);
  void NewLivePicture();
  bool Measuring() const { return measuring ? measuring() : false; }

  capture::CLumarestDoc& doc_;
  platform::Prompter& prompter_;
  UiContext& context_;
  std::unique_ptr<view::DataView> core_;
  search::ViewSearch search_;
  GlyphCache glyphs_;
  bool syncing_ = false;
  bool failureShown_ = false;
  // The live monitoring runs (between StartTimer and StopTimer).
  bool monitoringOn_ = false;
  bool showNewest_ = false;
  // The scroll bar's range can exceed an int on huge captures in frame
  // mode; positions are scaled by this factor.
  int64_t scale_ = 1;
  // The picture live drawing paints and the screen shows while measuring;
  // it stays allocated between measurements (liveOn_ false).
  QImage live_;
  bool liveOn_ = false;
  int32_t firstNotDrawn_ = -1;
  int32_t lastDrawn_ = -1;
  view::CellPos livePos_;
  link::ModbusRedraws lastModbusRedraws_;
  // The running or finished row count; the worker only touches the job.
  std::unique_ptr<view::RowCountJob> countJob_;
  std::thread countThread_;
  // The count's end, handed back from its thread.
  WindowQueue windowQueue_;
  QPointer<CRecordTimePane> timePane_;
  // Where the pointer is over the cells (x < 0: elsewhere).
  QPoint pointer_{-1, -1};
};

}  // namespace lmr::ui
