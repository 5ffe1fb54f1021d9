// The window's session with the instrument: the link, its worker and the live
// monitoring; the commands that talk to the instrument (connect, disconnect,
// start, stop, the output lines, the transmit entry, online data and the
// instrument dialogs); what the status bar shows of it (the running job with
// its cancel button, the gaps of a live measurement); and the window's 200 ms
// state poll. The main frame owns one and draws what it reports.
#pragma once

#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/ProgramOptions.h"
#include "capture/Document.h"
#include "link/CAnalyzerLink.h"
#include "link/LinkWorker.h"
#include "link/Monitor.h"
#include "platform/Prompter.h"

class QWidget;

namespace lmr::ui {

class CLumarestView;
class CVkStatusBar;
class CMoniterCapture;
class CMoniterProgramUp;
class CMoniterReceive;
class QtWindowThread;

class InstrumentSession : public QObject {
  Q_OBJECT
 public:
  // `window` parents the instrument dialogs; `statusBar` gets the busy text,
  // the cancel button and the gap count; `options` are the program's options
  // as the window holds them (read when a measurement starts).
  InstrumentSession(platform::Prompter& prompter, capture::CLumarestDoc& doc, CLumarestView& view,
                    CVkStatusBar& statusBar, const app::ProgramOptions& options, QWidget* window);
  ~InstrumentSession() override;
  InstrumentSession(const InstrumentSession&) = delete;
  InstrumentSession& operator=(const InstrumentSession&) = delete;

  // The link to the instrument (null: no device library). Every exchange
  // with the instrument, live monitoring included, runs on its link worker.
  void SetLink(link::CAnalyzerLink* link);
  link::CAnalyzerLink* Link() const { return link_; }
  link::CMonitor* Monitor() const { return monitor_.get(); }
  link::LinkWorker* Worker() const { return worker_.get(); }
  // Hands the link the libraries the program's options choose now.
  void HandLibraryChoice();

  bool Connected() const;
  bool Measuring() const;
  // A job runs on the link worker.
  bool JobRunning() const;
  // A job runs, or a start or stop waits for the polling.
  bool Busy() const;
  // Shows the running job (or the pending start or stop) and its cancel
  // button in the status bar.
  void ShowBusy();

  // "接続": false (after the message) when there is no link to connect over.
  bool CanConnect();
  void Connect();
  void Disconnect();
  void Start();
  void Stop();
  // Sends the document's output lines (RS, ER) while connected.
  void SendOutputLines();
  // Hint 42: the instrument transmits the entry it is told about; no reply.
  void SelectTransmitEntry(int row);
  // "オンラインデータ": false (after the message) without a device library or
  // remote mode; then ReceiveOnlineData replaces the capture when done.
  bool CanReceiveOnlineData();
  void ReceiveOnlineData();
  // Ends the running connect or online transfer, as the busy pane's
  // "キャンセル" button does.
  void CancelLinkJob();

  // Closing the window: refused while measuring (true, after the message);
  // otherwise the instrument leaves remote mode on the worker and `done`
  // runs afterwards on the window thread.
  bool RefusesClose();
  void DisconnectThen(std::function<void()> done);

  // The instrument dialogs, built and started (listing the stored files,
  // opening the dialog's own link) but not shown; null without a device
  // library (after the connection message). `opened` (window thread) tells
  // whether the firmware dialog's link could be opened.
  CMoniterReceive* NewStoredFilesDialog();
  CMoniterCapture* NewScreenCaptureDialog();
  CMoniterProgramUp* NewFirmwareDialog(std::function<void(bool opened)> opened = nullptr);

  // The status-bar label that counts the gaps of the current measurement.
  QLabel* GapLabel() const { return gapLabel_; }

 Q_SIGNALS:
  // Connect or online data put a new capture into the document.
  void CaptureReplaced();
  // A connect ended in remote mode.
  void LinkOpened();
  // A disconnect has been carried out.
  void LinkClosed();
  // A job started on the link worker, or the last one ended.
  void BusyChanged(bool busy);
  // Every 200 ms: the link's state may have changed on the worker.
  void Polled();

 private:
  void AttachLink();
  void Detach();
  bool HasDeviceLibrary();
  // Starts (true) or stops the polling on the worker; see CLumarestView.
  bool RunMonitoring(bool run);
  // One polling step, on the link worker.
  void MonitorStep();
  void ShowGaps();
  // After a measurement: one message that names every gap it had.
  void ReportGaps();

  platform::Prompter& prompter_;
  capture::CLumarestDoc& doc_;
  CLumarestView& view_;
  CVkStatusBar& statusBar_;
  const app::ProgramOptions& options_;
  QWidget* window_;
  link::CAnalyzerLink* link_ = nullptr;
  // Automatic saving asks its questions on the window thread.
  std::unique_ptr<platform::Prompter> savePrompter_;
  std::unique_ptr<link::CMonitor> monitor_;
  std::unique_ptr<QtWindowThread> windowThread_;
  std::unique_ptr<link::LinkWorker> worker_;
  // The result of the worker's last polling step (worker thread only).
  int lastTickResult_ = 0;
  bool monitoring_ = false;  // the view has started the polling
  QTimer poll_;
  QLabel* gapLabel_ = nullptr;
  QLabel* busyLabel_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

}  // namespace lmr::ui
