// The firmware-update dialog.
#include "link/ui/CMoniterProgramUp.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lmr::ui {

namespace {
// This is the file label's text before a choice, and SetControlsEnabled compares against it to
// keep "更新" off until a file is chosen.
constexpr const char* kNotSelected = "未選択";
}

CMoniterProgramUp::CMoniterProgramUp(const link::CAnalyzerLink& like,
                                     platform::Prompter& prompter, platform::Clock& clock,
                                     QWidget* parent)
    : QDialog(parent),
      link_(like, prompter, clock),
      progress_(new QProgressBar(this)),
      progressSink_(std::make_unique<WindowProgress>(progress_)),
      update_(*link_, view_, *progressSink_) {
  setWindowTitle("ファームウェア更新");
  file_ = new QLabel(kNotSelected, this);
  file_->setFrameShape(QFrame::StyledPanel);
  file_->setMinimumWidth(320);
  choose_ = new QPushButton("ファイル選択", this);
  // A range of 0 to 1 at value 0 shows an empty bar before any update runs.
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  powerCycle_ = new QCheckBox("更新失敗等でアナライザーが起動しないときにチェック", this);
  status_ = new QLabel("更新ファームウェアを選択してください", this);
  start_ = new QPushButton("更新", this);
  start_->setEnabled(false);
  cancel_ = new QPushButton("キャンセル", this);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(new QLabel("更新ファームウェア", this));
  fileRow->addWidget(file_, 1);
  fileRow->addWidget(choose_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(start_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fileRow);
  layout->addWidget(progress_);
  layout->addWidget(powerCycle_);
  layout->addWidget(status_);
  layout->addLayout(buttons);
  chooseFile = [this] {
    return QFileDialog::getOpenFileName(this, QString(), "*.vky",
                                        "Data Files (*.vky);;All Files (*.*)");
  };
  connect(choose_, &QPushButton::clicked, this, [this] { ChooseFile(); });
  connect(start_, &QPushButton::clicked, this, [this] { StartUpdate(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  // The worker comes last, after update_ and the link it runs on.
  worker_ = std::make_unique<link::LinkWorker>(*link_, window_);
}

CMoniterProgramUp::~CMoniterProgramUp() {
  // The update is asked to stop before the worker goes, and the link is closed only after that.
  update_.RequestCancel();
  worker_.reset();
  link_->Close();
}

void CMoniterProgramUp::Begin(std::function<void(bool)> opened) {
  powerCycle_->setChecked(false);
  // While the link opens, busy_ makes ChooseFile and StartUpdate return at once and turns a close
  // into a cancel request.
  busy_ = true;
  auto ok = std::make_shared<bool>(false);
  worker_->Submit({.name = "ファームウェア更新",
                   .work = [this, ok] { *ok = update_.Begin(); },
                   .done = [this, ok, opened] {
                     busy_ = false;
                     if (opened) opened(*ok);
                     // A failed open closes the dialog straight through QDialog::reject, after
                     // opened has seen the result.
                     if (!*ok) QDialog::reject();
                   }});
}

void CMoniterProgramUp::ChooseFile() {
  if (busy_) return;
  const QString chosen = chooseFile();
  // An empty name means the chooser was left without a file, so the previous choice stays.
  if (chosen.isEmpty()) return;
  file_->setText(chosen);
  status_->setText("更新してください");
  start_->setEnabled(true);
}

void CMoniterProgramUp::StartUpdate(std::function<void(link::CFirmwareUpdate::Outcome)> finished) {
  // finished_ is set only by a Finished outcome, and after that no further update starts.
  if (busy_ || finished_) return;
  busy_ = true;
  // The file and the check box are read here on the window thread and stored in update_ before the
  // work runs on the worker.
  update_.file = file_->text().toStdString();
  update_.powerCycle = powerCycle_->isChecked();
  auto outcome = std::make_shared<link::CFirmwareUpdate::Outcome>();
  worker_->Submit({.name = "ファームウェア更新",
                   .work = [this, outcome] { *outcome = update_.StartFirmwareUpdate(); },
                   .done = [this, outcome, finished] {
                     busy_ = false;
                     if (*outcome == link::CFirmwareUpdate::Outcome::Finished) finished_ = true;
                     if (finished) finished(*outcome);
                   }});
}

void CMoniterProgramUp::reject() {
  if (busy_) {
    // Closing is refused while an update runs; the update ends where it may.
    update_.RequestCancel();
    return;
  }
  // The worker is released before the link is closed, so the destructor's later reset has no
  // worker left to release.
  worker_.reset();
  link_->Close();
  QDialog::reject();
}

void CMoniterProgramUp::View::SetStatus(const std::string& text) {
  // Each View method runs on the worker and only posts a task, and that task reaches the widgets
  // through d_ on the window thread.
  d_.window_.Post([&d = d_, t = QString::fromStdString(text)] { d.status_->setText(t); });
}

void CMoniterProgramUp::View::SetControlsEnabled(bool enabled) {
  d_.window_.Post([&d = d_, enabled] {
    d.choose_->setEnabled(enabled);
    // For example, enabling while the label still reads "未選択" leaves "更新" off, while the chooser
    // button and check box come back on.
    d.start_->setEnabled(enabled && d.file_->text() != kNotSelected);
    d.powerCycle_->setEnabled(enabled);
  });
}

void CMoniterProgramUp::View::SetCancelEnabled(bool enabled) {
  d_.window_.Post([&d = d_, enabled] { d.cancel_->setEnabled(enabled); });
}

void CMoniterProgramUp::View::CancelBecomesFinish() {
  d_.window_.Post([&d = d_] {
    d.choose_->setEnabled(false);
    d.start_->setEnabled(false);
    // The cancel button keeps its handler, so "終了" still closes the dialog through reject.
    d.cancel_->setText("終了");
  });
}

}  // namespace lmr::ui
