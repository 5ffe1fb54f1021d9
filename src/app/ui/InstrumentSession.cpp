// The window's session with the instrument.
#include "app/ui/InstrumentSession.h"

#include <QPointer>

#include "app/Commands.h"
#include "app/ui/QtPlatform.h"
#include "link/CommandSet.h"
#include "link/ConnectSequence.h"
#include "link/Reception.h"
#include "link/ui/CMoniterCapture.h"
#include "link/ui/CMoniterProgramUp.h"
#include "link/ui/CMoniterReceive.h"
#include "platform/Clock.h"
#include "ui/QtWindowThread.h"
#include "ui/WindowProgress.h"
#include "view/ui/CLumarestView.h"
#include "view/ui/CVkStatusBar.h"

namespace lmr::ui {

using app::Cmd;

InstrumentSession::InstrumentSession(platform::Prompter& prompter, capture::CLumarestDoc& doc,
                                     CLumarestView& view, CVkStatusBar& statusBar,
                                     const app::ProgramOptions& options, QWidget* window)
    : QObject(window),
      prompter_(prompter),
      doc_(doc),
      view_(view),
      statusBar_(statusBar),
      options_(options),
      window_(window),
      savePrompter_(std::make_unique<UiThreadPrompter>(prompter)) {
  view_.measuring = [this] { return Measuring(); };
  view_.runMonitoring = [this](bool run) { return RunMonitoring(run); };

  gapLabel_ = new QLabel(&statusBar);
  gapLabel_->setObjectName("LostGaps");
  busyLabel_ = new QLabel(&statusBar);
  cancelButton_ = new QPushButton("キャンセル", &statusBar);
  cancelButton_->setObjectName("LinkCancel");
  connect(cancelButton_, &QPushButton::clicked, this, &InstrumentSession::CancelLinkJob);
  statusBar.addPermanentWidget(gapLabel_);
  statusBar.addPermanentWidget(busyLabel_);
  statusBar.addPermanentWidget(cancelButton_);
  gapLabel_->hide();
  busyLabel_->hide();
  cancelButton_->hide();

  // The link's state changes on the worker; the window looks at it on a
  // short timer (and whenever a job starts or ends).
  poll_.setInterval(200);
  connect(&poll_, &QTimer::timeout, this, [this] {
    ShowGaps();
    Q_EMIT Polled();
  });
  poll_.start();
}

InstrumentSession::~InstrumentSession() {
  poll_.stop();
  Detach();
}

void InstrumentSession::Detach() {
  // The worker goes first: its polling uses the monitor, the view and the link.
  worker_.reset();
  monitor_.reset();
  windowThread_.reset();
}

void InstrumentSession::SetLink(link::CAnalyzerLink* link) {
  Detach();
  link_ = link;
  if (link_ != nullptr) AttachLink();
}

void InstrumentSession::HandLibraryChoice() {
  // Asked here, on the window thread: the options may change meanwhile.
  if (link_ != nullptr && link_->Choice()) link_->ChooseLibraries(link_->Choice()());
}

void InstrumentSession::AttachLink() {
  HandLibraryChoice();
  windowThread_ = std::make_unique<QtWindowThread>();
  capture::AutoSaveSetup setup;
  setup.folder = options_.autoSaveFolder;
  setup.prompter = savePrompter_.get();
  monitor_ = std::make_unique<link::CMonitor>(*link_, doc_, view_, std::move(setup));
  monitor_->SetWindowThread(*windowThread_);
  // Each gap is counted in the status bar as it is found; the measurement
  // goes on, and its end names them all in one message.
  monitor_->onRecordsLost = [this](const link::LostRecords&) { ShowGaps(); };
  monitor_->onMeasurementEnded = [this] {
    // The polling's step waits for this: the message comes afterwards.
    QTimer::singleShot(0, this, [this] { ReportGaps(); });
  };
  worker_ = std::make_unique<link::LinkWorker>(*link_, *windowThread_);
  worker_->onBusyChanged = [this](bool busy) {
    ShowBusy();
    Q_EMIT BusyChanged(busy);
  };
  if (monitoring_) worker_->SetIdleTick([this] { MonitorStep(); });
}

bool InstrumentSession::RunMonitoring(bool run) {
  monitoring_ = run;
  return !worker_ ||
         worker_->SetIdleTick(run ? std::function<void()>([this] { MonitorStep(); }) : nullptr);
}

void InstrumentSession::MonitorStep() {
  // A step that writes records stops the view's row count first
  // (ReleaseRecords).
  const int result = monitor_->MonitorTick();
  // The view hears of a failure, and of the first step after one.
  if (result == link::kMonitorFailed || lastTickResult_ == link::kMonitorFailed)
    windowThread_->Post([this, result] { view_.MonitorResult(result); });
  lastTickResult_ = result;
}

bool InstrumentSession::Connected() const { return link_ != nullptr && link_->remoteMode == 1; }

bool InstrumentSession::Measuring() const {
  return link_ != nullptr && link_->runState == link::kRunMeasuring;
}

bool InstrumentSession::JobRunning() const { return worker_ && worker_->Busy(); }

bool InstrumentSession::Busy() const { return JobRunning() || (monitor_ && monitor_->Pending()); }

void InstrumentSession::ShowBusy() {
  const bool busy = JobRunning();
  std::string job = busy ? worker_->Current() : std::string();
  if (job.empty() && monitor_ && monitor_->Pending())
    job = monitor_->startRequested ? app::TextOf(Cmd::kStart)->text : app::TextOf(Cmd::kStop)->text;
  busyLabel_->setText(job.empty() ? QString() : Q(job) + "…");
  busyLabel_->setVisible(!job.empty());
  cancelButton_->setVisible(busy && worker_->CancelOffered());
}

void InstrumentSession::ShowGaps() {
  const size_t gaps = monitor_ ? monitor_->lost.size() : 0;
  gapLabel_->setVisible(gaps > 0);
  if (gaps == 0) return;
  gapLabel_->setText(QString("欠落 %1 箇所").arg(gaps));
  gapLabel_->setToolTip(Q(link::LostRecordsMessage(monitor_->lost.back())));
}

void InstrumentSession::ReportGaps() {
  ShowGaps();
  if (!monitor_ || monitor_->lost.empty()) return;
  prompter_.Message(link::LostRecordsSummary(monitor_->lost), platform::kCaptionConfirm,
                    platform::Icon::Warning);
}

void InstrumentSession::CancelLinkJob() {
  if (worker_) worker_->Cancel();
}

bool InstrumentSession::CanConnect() {
  if (link_ != nullptr) return true;
  prompter_.Message(link::kMsgNoAnalyzer, platform::kCaptionConfirm, platform::Icon::Warning);
  return false;
}

void InstrumentSession::Connect() {
  if (link_ == nullptr) return;
  auto result = std::make_shared<link::ConnectResult>();
  worker_->Submit(
      {.name = app::TextOf(Cmd::kConnect)->text,
       .cancellable = true,
       .work = [this, result,
                settings = doc_.settings] { *result = link::ConnectExchanges(*link_, settings); },
       .done =
           [this, result] {
             // A new capture replaces the records the row count reads.
             if (result->newCapture) view_.ReleaseRecords();
             link::ApplyConnect(doc_, *result);
             if (result->newCapture) Q_EMIT CaptureReplaced();
             if (result->connected) Q_EMIT LinkOpened();
           }});
}

void InstrumentSession::Disconnect() {
  if (link_ == nullptr) return;
  auto result = std::make_shared<link::DisconnectResult>();
  worker_->Submit({.name = app::TextOf(Cmd::kDisconnect)->text,
                   .work = [this, result] { *result = link::Disconnect(*link_); },
                   .done =
                       [this, result] {
                         // The sequence itself refuses while a measurement runs.
                         if (*result == link::DisconnectResult::Refused) return;
                         Q_EMIT LinkClosed();
                       }});
}

void InstrumentSession::Start() {
  if (link_ == nullptr) return;
  // The environment settings may have changed since the last measurement;
  // the polling takes them between two of its steps.
  link::MonitorOptions options{options_.autoSaveEnable == 1, options_.autoSaveFolder,
                               options_.autoSaveFileSize};
  capture::AutoSaveSetup setup;
  setup.folder = options_.autoSaveFolder;
  setup.prompter = savePrompter_.get();
  worker_->Submit({.name = app::TextOf(Cmd::kStart)->text,
                   .work =
                       [this, options, setup] {
                         monitor_->options = options;
                         monitor_->SetAutoSaveSetup(setup);
                       },
                   .done = [this] { monitor_->RequestStart(); }});
}

void InstrumentSession::Stop() {
  if (monitor_) monitor_->RequestStop();
}

void InstrumentSession::SendOutputLines() {
  if (!Connected()) return;
  worker_->Submit({.work = [this, lines = doc_.lineState] {
    link_->CommandsFor(link_->modelCode).SetOutputLines(lines);
  }});
}

void InstrumentSession::SelectTransmitEntry(int row) {
  if (!Connected()) return;
  worker_->Submit(
      {.work = [this, row] { link_->CommandsFor(link_->modelCode).SelectTransmitEntry(row); }});
}

bool InstrumentSession::RefusesClose() {
  if (!Measuring()) return false;
  link::Disconnect(*link_, true);  // shows why not
  return true;
}

void InstrumentSession::DisconnectThen(std::function<void()> done) {
  worker_->Submit({.name = app::TextOf(Cmd::kDisconnect)->text,
                   .work = [this] { link::Disconnect(*link_, true); },
                   .done = std::move(done)});
}

bool InstrumentSession::HasDeviceLibrary() {
  if (link_ != nullptr && worker_ != nullptr) return true;
  prompter_.Message(link::kMsgNoAnalyzer, platform::kCaptionConfirm, platform::Icon::Warning);
  return false;
}

CMoniterReceive* InstrumentSession::NewStoredFilesDialog() {
  if (!HasDeviceLibrary()) return nullptr;
  auto* dialog = new CMoniterReceive(*link_, *worker_, window_);
  dialog->Begin();
  return dialog;
}

CMoniterCapture* InstrumentSession::NewScreenCaptureDialog() {
  if (!HasDeviceLibrary()) return nullptr;
  return new CMoniterCapture(*link_, prompter_, platform::SystemClock(), window_);
}

CMoniterProgramUp* InstrumentSession::NewFirmwareDialog(std::function<void(bool opened)> opened) {
  if (!HasDeviceLibrary()) return nullptr;
  auto* dialog = new CMoniterProgramUp(*link_, prompter_, platform::SystemClock(), window_);
  dialog->Begin(std::move(opened));
  return dialog;
}

bool InstrumentSession::CanReceiveOnlineData() {
  if (!HasDeviceLibrary()) return false;
  if (Connected()) return true;
  // Without remote mode the instrument would not answer: said, not ignored.
  prompter_.Message(link::kMsgNoAnalyzer, platform::kCaptionConfirm, platform::Icon::Warning);
  return false;
}

namespace {

struct OnlineTransfer {
  explicit OnlineTransfer(QProgressBar* bar) : progress(bar) {}
  WindowProgress progress;
  link::BlockDecoder decoder;
  link::OnlineCapture received;
};

}  // namespace

void InstrumentSession::ReceiveOnlineData() {
  // The worker fills a capture of its own; the window keeps showing (and may
  // read) the current one until the transfer's end swaps the new one in.
  auto transfer = std::make_shared<OnlineTransfer>(statusBar_.ReceptionProgress());
  QPointer<InstrumentSession> self(this);
  worker_->Submit(
      {.name = app::TextOf(Cmd::kOnlineData)->text,
       .cancellable = true,
       .work =
           [this, transfer, live = doc_.settings] {
             transfer->received =
                 link::ReceiveOnlineCapture(*link_, live, transfer->progress, transfer->decoder);
           },
       .done =
           [self, transfer] {
             if (!self || !transfer->received.info) return;
             // The row count reads the records being replaced.
             self->view_.ReleaseRecords();
             self->doc_.AdoptCapture(*transfer->received.info, transfer->received.settings);
             Q_EMIT self->CaptureReplaced();
           }});
}

}  // namespace lmr::ui
