// The measurement settings dialog.
#include "settings/ui/CQmParameterDlg.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "settings/SettingsFile.h"
#include "settings/ui/PageWidgets.h"
#include "ui/ProgressStatusBar.h"
#include "ui/QtText.h"
#include "ui/WindowProgress.h"

namespace lmr::ui {

namespace {
// The one filter both file choosers use.
constexpr const char* kFileFilter = "設定ファイル (*.vks)";
constexpr const char* kMsgInitialize = "全設定を削除し、初期化します。\nよろしいですか？";
}  // namespace

CQmParameterDlg::CQmParameterDlg(const settings::MeasurementSettings& settings, bool connected,
                                 int32_t linkModel, platform::Prompter& prompter,
                                 SettingsRemote remote, SettingsEditors editors,
                                 SettingsShared shared, QWidget* parent)
    : QDialog(parent),
      connected_(connected),
      linkModel_(linkModel),
      prompter_(prompter),
      remote_(std::move(remote)),
      editors_(std::move(editors)),
      hexView_(shared.hexView),
      sync_(shared.sync) {
  setWindowTitle("設定");
  setMinimumWidth(820);
  // The dialog edits this copy only; the caller's record changes only when it reads Settings()
  // after OK.
  pages_.settings = settings;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  menu_ = new QMenuBar(this);
  layout->setMenuBar(menu_);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(8, 8, 8, 0);
  layout->addLayout(body, 1);
  tabs_ = new QTabWidget(this);
  body->addWidget(tabs_, 1);

  // Tabs are added in the order of the Tab enum, so a Tab value is also a tab index; kLogic exists
  // only when the logic page is added below.
  protocol_ = new CTabQmParaProtocol;
  com_ = new CTabQmParaCom;
  tx_ = new CTabQmParaTx(shared.copyBuffer);
  trigger_ = new CTabQmParaTriger(prompter_);
  timer_ = new CTabQmParaTimer;
  counter_ = new CTabQmParaCounter;
  view_ = new CTabQmParaView(prompter_);
  tabs_->addTab(protocol_, "プロトコル");
  tabs_->addTab(com_, "通信設定");
  tabs_->addTab(tx_, "送信データ");
  tabs_->addTab(trigger_, "トリガー");
  tabs_->addTab(timer_, "タイマー");
  tabs_->addTab(counter_, "カウンタ");
  tabs_->addTab(view_, "表示");
  // Without the logic page logic_ stays null, and each later use checks it.
  if (pages_.HasLogicPage()) {
    logic_ = new CTabQmParaLogiAna;
    tabs_->addTab(logic_, "ロジアナ");
    // Reads pages_.triggers at each call, so the text follows the trigger page as last loaded.
    logic_->sourceText = [this](int source) {
      return settings::LogicSourceText(pages_.triggers, source);
    };
  }
  tx_->SetEditor(editors_.transmit);
  view_->SetCellEditor(editors_.cell);
  view_->SetHexView(hexView_);

  auto* side = new QVBoxLayout;
  body->addLayout(side);
  // Each button is stored under its object name, which SetRemoteBusy and Button() look up; with
  // autoDefault off no button becomes the default, so Return is left to keyPressEvent.
  auto add = [&](const char* name, const QString& text, auto handler) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, handler);
    buttons_[name] = b;
    side->addWidget(b);
    return b;
  };
  add("ok", "OK", [this] { accept(); });
  add("cancel", "キャンセル", [this] { reject(); });
  side->addSpacing(16);
  add("save", "ファイル保存", [this] { SaveToFile(); });
  add("load", "ファイル読出", [this] { LoadFromFile(); });
  side->addSpacing(16);
  add("remoteWrite", "リモート書込", [this] { RemoteWrite(); });
  add("remoteRead", "リモート読出", [this] { RemoteRead(); });
  autoWrite_ = new QCheckBox("自動書込", this);
  autoWrite_->setObjectName("autoWrite");
  autoRead_ = new QCheckBox("自動読出", this);
  autoRead_->setObjectName("autoRead");
  // The box stays hidden, but its state still travels through sync_ and back to the caller on OK.
  autoRead_->hide();
  side->addWidget(autoWrite_);
  side->addSpacing(16);
  add("initialize", "初期化", [this] { Initialize(); });
  side->addStretch(1);

  QMenu* file = menu_->addMenu("ファイル");
  file->addAction("ファイル読出", this, [this] { LoadFromFile(); });
  file->addAction("ファイル保存 ", this, [this] { SaveToFile(); });
  QMenu* remoteMenu = menu_->addMenu("リモート");
  readAction_ = remoteMenu->addAction("リモート読出", this, [this] { RemoteRead(); });
  writeAction_ = remoteMenu->addAction("リモート書込", this, [this] { RemoteWrite(); });

  status_ = new CProgressStatusBar(this);
  // Pane 0 carries the status word and pane 1 the model name (ShowModel); the progress lives in
  // pane 2.
  status_->SetPanes({0, 100, 400}, 2);
  status_->setSizeGripEnabled(false);
  layout->addWidget(status_);
  // Shared ownership lets the worker's exchanges keep the progress alive while they run.
  progress_ = std::make_shared<WindowProgress>(status_->Progress());

  autoRead_->setChecked(sync_.read);
  autoWrite_->setChecked(sync_.write);
  // Sets the first enable state: unconnected, the remote buttons, menu actions and counter reset
  // start disabled.
  SetRemoteBusy(false);

  // Syncing first keeps edits on the other pages before the protocol change rebuilds the page
  // models; then only the pages that depend on the line are reloaded.
  protocol_->onChange = [this](int index) {
    SyncPages();
    pages_.ChangeProtocol(index, prompter_);
    ReloadLinePages();
  };
  com_->onInterfaceChange = [this](int index) {
    SyncPages();
    pages_.ChangeInterface(index);
    ReloadLinePages();
  };
  counter_->onReset = [this](int k) { ResetCounter(k); };
  trigger_->onChange = [this] {
    if (logic_) logic_->RefreshCurrent();
  };

  // When connected this only starts the read and marks the dialog busy; LoadPages shows the record
  // as given, and the read's callback reloads the pages with the instrument's image later.
  RemoteRead();
  LoadPages();
  ShowModel(QString());
  status_->Progress()->setValue(0);
  tabs_->setCurrentIndex(kCom);
}

CQmParameterDlg::~CQmParameterDlg() = default;

QPushButton* CQmParameterDlg::Button(const char* name) const {
  auto it = buttons_.find(name);
  return it == buttons_.end() ? nullptr : it->second;
}

bool CQmParameterDlg::AutoWrite() const { return autoWrite_->isChecked(); }

void CQmParameterDlg::ShowTab(Tab tab) {
  // A Tab past the last tab, such as kLogic when there is no logic page, is ignored.
  if (tab < tabs_->count()) tabs_->setCurrentIndex(tab);
}

void CQmParameterDlg::ShowModel(const QString& status) {
  status_->SetPaneText(0, status);
  status_->SetPaneText(1, Q(settings::ModelName(pages_.settings.model)));
}

TriggerContext CQmParameterDlg::MakeTriggerContext() const {
  TriggerContext c;
  c.model = pages_.settings.model;
  c.lineInterface = pages_.settings.lineInterface;
  c.lineNames = settings::TriggerLineNames(pages_.settings);
  c.hexView = hexView_;
  c.editPattern = editors_.pattern;
  // Entry numbers count from 1 while entries count from 0: entry 1 reads index 0.
  c.entryText = [this](int n) {
    return CellsText(settings::EntryCells(pages_.tx.entries, *pages_.tx.pool, n - 1),
                          hexView_);
  };
  return c;
}

// pages_ first rebuilds its page models from the record; each tab then shows its model.
void CQmParameterDlg::LoadPages() {
  pages_.LoadPages();
  protocol_->Load(pages_.protocol);
  com_->Load(pages_.com);
  tx_->Load(&pages_.tx, hexView_);
  trigger_->Load(&pages_.triggers, MakeTriggerContext());
  timer_->Load(pages_.timer);
  counter_->Load(pages_.counter);
  view_->Load(pages_.view, pages_.settings);
  if (logic_) logic_->Load(pages_.logic);
}

// Only the pages that depend on the protocol or interface are redrawn; the protocol, transmit,
// timer and counter tabs keep their controls.
void CQmParameterDlg::ReloadLinePages() {
  com_->Load(pages_.com);
  view_->Load(pages_.view, pages_.settings);
  trigger_->Load(&pages_.triggers, MakeTriggerContext());
  if (logic_) logic_->Load(pages_.logic);
}

// Copies the controls into the page models; the transmit and trigger tabs receive pointers to
// their models in Load and are not copied here.
void CQmParameterDlg::SyncPages() {
  pages_.protocol.selected = protocol_->Combo()->currentIndex();
  com_->Sync(pages_.com);
  timer_->Sync(pages_.timer);
  counter_->Sync(pages_.counter);
  view_->Sync(pages_.view);
  if (logic_) logic_->Sync(pages_.logic);
}

// A false result from pages_.CollectPages keeps accept from closing the dialog.
bool CQmParameterDlg::CollectPages() {
  SyncPages();
  return pages_.CollectPages(prompter_);
}

// True means the current tab was checked and the dialog stays open; the protocol, transmit and
// trigger tabs return false, which keyPressEvent treats as OK.
bool CQmParameterDlg::ValidateCurrentPage() {
  SyncPages();
  switch (tabs_->currentIndex()) {
    case kCom:
      // The communication page is redrawn only when Validate reports true.
      if (pages_.com.Validate(prompter_)) com_->Load(pages_.com);
      return true;
    case kTimer:
      pages_.timer.Validate(prompter_);
      return true;
    case kCounter:
      pages_.counter.Validate(prompter_);
      return true;
    case kView:
      pages_.view.Validate(prompter_);
      return true;
    case kLogic:
      if (logic_) pages_.logic.Validate(prompter_);
      return true;
    default:
      return false;
  }
}

void CQmParameterDlg::keyPressEvent(QKeyEvent* event) {
  // While an exchange runs every key is swallowed, Escape included, so the dialog cannot close
  // mid-transfer.
  if (remoteBusy_) return;
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Return on a checked page only validates it; on the other tabs it acts like OK.
    if (!ValidateCurrentPage()) accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CQmParameterDlg::Initialize() {
  // Anything but OK leaves the pages untouched.
  if (prompter_.Message(kMsgInitialize, platform::kCaptionConfirm, platform::Icon::Information,
                        platform::Buttons::OkCancel) != platform::Answer::Ok)
    return;
  // Resets the working record and pages only; the instrument is not written.
  pages_.Reset();
  LoadPages();
}

void CQmParameterDlg::SaveToFile() {
  ShowModel(QString());
  QString file = chooseSaveFile
                     ? chooseSaveFile()
                     : QFileDialog::getSaveFileName(this, QString(), QString(), kFileFilter);
  if (file.isEmpty()) return;
  // Pages are collected only once a file is chosen, so cancelling the chooser changes nothing.
  CollectPages();
  settings::SaveSettingsFile(pages_.settings, file.toStdString(), prompter_);
}

void CQmParameterDlg::LoadFromFile() {
  QString file = chooseOpenFile
                     ? chooseOpenFile()
                     : QFileDialog::getOpenFileName(this, QString(), QString(), kFileFilter);
  if (file.isEmpty()) return;
  settings::LoadSettingsFile(pages_.settings, file.toStdString(), prompter_);
  // The loaded record is normalized before the pages are built from it.
  pages_.settings.Normalize();
  LoadPages();
}

void CQmParameterDlg::SetRemoteBusy(bool on) {
  remoteBusy_ = on;
  for (auto& [name, button] : buttons_) {
    const bool remote = name == "remoteRead" || name == "remoteWrite";
    // Remote buttons need both an idle dialog and a connection; the others need only an idle
    // dialog. Unconnected, OK still works while リモート読出 stays disabled.
    button->setEnabled(!on && (!remote || connected_));
  }
  readAction_->setEnabled(!on && connected_);
  writeAction_->setEnabled(!on && connected_);
  menu_->setEnabled(!on);
  tabs_->setEnabled(!on);
  autoWrite_->setEnabled(!on);
  counter_->EnableReset(!on && connected_);
}

void CQmParameterDlg::RunRemote(const std::string& name, std::function<void()> exchange,
                                std::function<void()> apply) {
  SetRemoteBusy(true);
  prompter_.Busy(true);
  // The QPointer skips apply when the dialog is destroyed before the worker finishes; busy is
  // cleared before apply, so apply may start the next exchange, as accept does by writing after a
  // read.
  remote_.submit(name, std::move(exchange),
                 [self = QPointer<CQmParameterDlg>(this), apply = std::move(apply)] {
                   if (!self) return;
                   self->prompter_.Busy(false);
                   self->SetRemoteBusy(false);
                   // The transfer's label and percentage leave with it (queued
                   // behind its last change): beside "読込完了" no "書込中".
                   self->progress_->SetText("");
                   self->progress_->SetPosition(0);
                   apply();
                 });
}

void CQmParameterDlg::ReadImage(
    std::function<void(bool ok, const settings::MeasurementSettings& image)> done) {
  // Starting from a copy of the record, blocks the read does not reach keep their current values;
  // ok stays false unless the read function returns true.
  auto image = std::make_shared<settings::MeasurementSettings>(pages_.settings);
  auto ok = std::make_shared<bool>(false);
  RunRemote(
      "リモート読出",
      [read = remote_.read, model = linkModel_, image, ok, progress = progress_] {
        *ok = read(model, *image, *progress);
      },
      [image, ok, done = std::move(done)] { done(*ok, *image); });
}

void CQmParameterDlg::WriteImage(std::function<void(bool ok)> done) {
  // A snapshot taken now; the tabs stay disabled until the write finishes.
  auto image = std::make_shared<const settings::MeasurementSettings>(pages_.settings);
  auto ok = std::make_shared<bool>(false);
  RunRemote(
      "リモート書込",
      [write = remote_.write, model = linkModel_, image, ok, progress = progress_] {
        *ok = write(model, *image, *progress);
      },
      [ok, done = std::move(done)] { done(*ok); });
}

void CQmParameterDlg::RemoteRead() {
  // Returns silently when unconnected, without a read function, or during another exchange.
  if (!connected_ || !remote_.read || remoteBusy_) return;
  ReadImage([this](bool ok, const settings::MeasurementSettings& image) {
    // A read that failed midway keeps the blocks it did read, so the pages
    // show what the instrument sent; the link has told the user why it ended.
    pages_.settings = image;
    if (ok) {
      ShowModel("読込完了");
    } else {
      ShowModel(QString());
      // On failure pane 1 is cleared too, so no model name is shown.
      status_->SetPaneText(1, QString());
    }
    LoadPages();
  });
}

void CQmParameterDlg::RemoteWrite() {
  if (!connected_ || !remote_.write || remoteBusy_) return;
  // Collecting first makes the written image match what the pages show.
  CollectPages();
  WriteImage([this](bool ok) {
    if (ok) ShowModel("書込完了");
  });
}

void CQmParameterDlg::ResetCounter(int index) {
  // Only indexes 0 to kCounterCount - 1 are sent to the instrument.
  if (!connected_ || !remote_.resetCounter || remoteBusy_ || index < 0 ||
      index >= settings::kCounterCount)
    return;
  // -1 stays unless the reset returns a value, and apply then does nothing.
  auto value = std::make_shared<int64_t>(-1);
  RunRemote(
      "ﾘｾｯﾄ",
      [reset = remote_.resetCounter, model = linkModel_, index, value] {
        *value = reset(model, index);
      },
      [this, index, value] {
        if (*value == -1) return;
        // Syncing before counter_->Load keeps the user's other edits on the counter page from
        // being redrawn away.
        SyncPages();
        pages_.settings.counters[index].currentValue = static_cast<int32_t>(*value);
        pages_.counter.current[index] = settings::CurrentValueText(static_cast<int32_t>(*value));
        counter_->Load(pages_.counter);
      });
}

void CQmParameterDlg::accept() {
  if (remoteBusy_) return;
  // The boxes are saved before collecting, so they are kept even when collecting fails and the
  // dialog stays open.
  sync_ = {autoRead_->isChecked(), autoWrite_->isChecked()};
  if (!CollectPages()) return;
  // Writing on OK needs the box, a connection and both remote functions; otherwise the dialog
  // closes at once.
  if (!(autoWrite_->isChecked() && connected_ && remote_.read && remote_.write)) {
    Finish();
    return;
  }
  // The instrument is written only where it differs from the pages; a read
  // that fails midway must not replace what the pages hold.
  ReadImage([this](bool ok, const settings::MeasurementSettings& image) {
    if (!ok) {
      Finish();
      return;
    }
    // The record becomes the instrument's image; if the pages match it nothing is written,
    // otherwise the page values are laid over it and sent.
    pages_.settings = image;
    if (!pages_.PagesDiffer(pages_.settings)) {
      Finish();
      return;
    }
    pages_.CollectPages(prompter_);
    // The dialog closes whether or not the write succeeded.
    WriteImage([this](bool) { Finish(); });
  });
}

void CQmParameterDlg::Finish() {
  // Every path that closes with OK passes here, so the line table and its availability are rebuilt
  // from the final record.
  pages_.settings.BuildLineTable(pages_.settings.signalNameStyle);
  pages_.settings.BuildLineAvailability();
  QDialog::accept();
}

void CQmParameterDlg::reject() {
  // The exchange in flight finishes first; its result has nowhere to go.
  if (remoteBusy_) return;
  QDialog::reject();
}

}  // namespace lmr::ui
