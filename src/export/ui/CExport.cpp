// The export dialog and the export command of the data view.
#include "export/ui/CExport.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QVBoxLayout>
#include <atomic>
#include <memory>

#include "ui/WindowProgress.h"
#include "ui/WorkerWait.h"

namespace lmr::ui {

using exporter::ExportResult;
using exporter::ExportStatus;

namespace {

// The Save-As filters in Qt's "name (pattern);;name (pattern)" form, with one entry for .txt files
// and one for .csv files.
constexpr const char* kFileFilters = "テキストファイル (*.txt);;ＣＳＶファイル (*.csv)";

}  // namespace

// The options are copied into options_, so the dialog's edits reach the caller only through
// Options(). doc_ and prompter_ are held by reference and must outlive the dialog.
CExport::CExport(const capture::CLumarestDoc& doc, const exporter::ExportOptions& options,
                 int64_t recordsHeld, platform::Prompter& prompter, QWidget* parent)
    : QDialog(parent),
      doc_(doc),
      options_(options),
      recordsHeld_(recordsHeld),
      prompter_(prompter) {
  setWindowTitle("ファイル出力");
  setObjectName("CExport");
  // The default chooser is a modal Save-As dialog opened on the edit's text. A cancelled dialog
  // yields an empty string, and ChooseFile then keeps the old text.
  chooseFile = [this](const QString& current) {
    QFileDialog dialog(this, "ファイル出力", current, kFileFilters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  // Every opening starts at the first record with no file chosen.
  options_.startPosition = 1;
  options_.fileName.clear();

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("出力ファイル名", this), 0, 0);
  file_ = new QLineEdit(this);
  file_->setObjectName("fileName");
  file_->setMinimumWidth(320);
  grid->addWidget(file_, 0, 1, 1, 2);
  fileButton_ = new QPushButton("ファイル", this);
  fileButton_->setObjectName("fileButton");
  connect(fileButton_, &QPushButton::clicked, this, &CExport::ChooseFile);
  grid->addWidget(fileButton_, 0, 3);

  grid->addWidget(new QLabel("１行の文字数", this), 1, 0);
  // The text edits are read back only in Execute, and a value is stored into options_ only after
  // its check passes. A rejected entry therefore leaves the kept length unchanged.
  lineLength_ = new QLineEdit(QString::number(options_.lineLength), this);
  lineLength_->setObjectName("lineLength");
  lineLength_->setMaximumWidth(100);
  grid->addWidget(lineLength_, 1, 1);

  fullWidth_ = new QRadioButton("全角", this);
  halfWidth_ = new QRadioButton("半角", this);
  fullWidth_->setObjectName("fullWidth");
  halfWidth_->setObjectName("halfWidth");
  auto* widths = new QButtonGroup(this);
  widths->addButton(fullWidth_, 0);
  widths->addButton(halfWidth_, 1);
  (options_.halfWidth == 1 ? halfWidth_ : fullWidth_)->setChecked(true);
  // The radio buttons and check boxes write options_ at once, unlike the text edits.
  connect(fullWidth_, &QRadioButton::clicked, this, [this] { options_.halfWidth = 0; });
  connect(halfWidth_, &QRadioButton::clicked, this, [this] { options_.halfWidth = 1; });
  auto* widthRow = new QHBoxLayout;
  widthRow->addWidget(fullWidth_);
  widthRow->addWidget(halfWidth_);
  widthRow->addStretch();
  grid->addLayout(widthRow, 2, 1, 1, 3);

  // Only a capture that carries the line states has control lines to write.
  controlLines_ = new QCheckBox("制御ライン出力", this);
  controlLines_->setObjectName("controlLines");
  // A capture whose lineCorrelation is 0 leaves the box disabled and unchecked even when the kept
  // choice is 1. options_.controlLines itself is not cleared here.
  const bool hasLines = doc_.captureInfo.settings.lineCorrelation != 0;
  controlLines_->setEnabled(hasLines);
  controlLines_->setChecked(hasLines && options_.controlLines == 1);
  connect(controlLines_, &QCheckBox::clicked, this,
          [this](bool on) { options_.controlLines = on ? 1 : 0; });
  // Each block's or row's first record time, as `lumarest-cli export --time`
  // writes it; off, the files are as they always were.
  time_ = new QCheckBox("時刻", this);
  time_->setObjectName("time");
  time_->setChecked(options_.time == 1);
  connect(time_, &QCheckBox::clicked, this, [this](bool on) { options_.time = on ? 1 : 0; });
  auto* boxes = new QHBoxLayout;
  boxes->addWidget(controlLines_);
  boxes->addWidget(time_);
  boxes->addStretch();
  grid->addLayout(boxes, 3, 1, 1, 3);

  grid->addWidget(new QLabel("出力開始文字位置", this), 4, 0);
  // This shows 1, set just above, not a kept start position.
  start_ = new QLineEdit(QString::number(options_.startPosition), this);
  start_->setObjectName("startPosition");
  start_->setMaximumWidth(140);
  grid->addWidget(start_, 4, 1);

  execute_ = new QPushButton("実行", this);
  execute_->setObjectName("execute");
  close_ = new QPushButton("キャンセル", this);
  close_->setObjectName("close");
  // Neither button takes Return: a press of "実行" is always deliberate.
  for (QPushButton* b : {fileButton_, execute_, close_}) b->setAutoDefault(false);
  connect(execute_, &QPushButton::clicked, this, &CExport::Execute);
  // The button carries the dialog's OK: it keeps the options.
  connect(close_, &QPushButton::clicked, this, &CExport::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(execute_);
  buttons->addWidget(close_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
}

void CExport::ChooseFile() {
  const QString chosen = chooseFile(file_->text());
  if (!chosen.isEmpty()) file_->setText(chosen);
}

void CExport::Say(const std::string& text, const std::string& caption) {
  prompter_.Message(text, caption, platform::Icon::Information);
}

void CExport::Execute() {
  // This stops a second export from starting while RunExport is still waiting for the worker.
  if (exporting_) return;
  // This is cleared first so that a bad name leaves kFileNone, which stops the export below. That
  // happens only after both numbers have been checked and any fault has been reported, so at most
  // two messages appear.
  options_.fileType = exporter::kFileNone;
  const std::string file = file_->text().toStdString();
  // A wrong file name is reported and the entries below are still checked.
  if (auto m = exporter::CheckFileName(file))
    Say(m->text, m->caption);
  else
    options_.fileType = exporter::FileTypeOf(file);
  int lineLength = 0;
  if (auto m = exporter::CheckLineLength(lineLength_->text().toStdString(), lineLength)) {
    Say(m->text, m->caption);
    return;
  }
  options_.lineLength = lineLength;
  int start = 0;
  // The start position is checked against recordsHeld_, the count NewExportDialog worked out from
  // the capture.
  if (auto m = exporter::CheckStartPosition(start_->text().toStdString(), recordsHeld_, start)) {
    Say(m->text, m->caption);
    return;
  }
  options_.startPosition = start;
  // With a bad file name, options_ still takes the checked length and start, but no file name.
  if (options_.fileType == exporter::kFileNone) return;
  options_.fileName = std::filesystem::path(file);

  // lastResult_ changes only when an export has actually run, so entry faults leave the previous
  // result, or the initial kRefused.
  lastResult_ = RunExport();
  switch (lastResult_.status) {
    case ExportStatus::kWritten:
      Say(exporter::kMsgExportDone, platform::kCaptionConfirm);
      break;
    case ExportStatus::kFailed:
      prompter_.Message(lastResult_.message, platform::kCaptionConfirm, platform::Icon::Warning);
      break;
    case ExportStatus::kNothingToWrite:
    case ExportStatus::kRefused:
      Say(lastResult_.message, platform::kCaptionConfirm);
      break;
    // A stop through the progress dialog's button ends without a message.
    case ExportStatus::kCancelled:
      break;
  }
}

ExportResult CExport::RunExport() {
  // The worker gets its own copies; the records themselves stay put while
  // the dialog is open (no measurement runs while export is offered).
  const std::string title = doc_.Title();
  const capture::CaptureInfo& info = doc_.captureInfo;
  // The worker reads these copies, so changes to options_ or doc_.settings cannot reach it. info
  // is a reference into the document and relies on the records staying unchanged.
  const settings::MeasurementSettings live = doc_.settings;
  const exporter::ExportOptions options = options_;
  // The GUI thread sets this flag from the progress dialog's canceled signal, and ExportCapture
  // reads it on the worker.
  std::atomic<bool> cancel{false};
  ExportResult result;

  // exporting_ and the disabled dialog block accept, reject, close and another Execute until the
  // worker returns. Both are undone below in reverse order.
  exporting_ = true;
  setEnabled(false);
  QProgressDialog dialog("ファイル出力中です…", "キャンセル", 0, 100, this);
  dialog.setWindowTitle("ファイル出力");
  dialog.setWindowModality(Qt::WindowModal);
  // Qt shows the progress only when it expects the export to take longer than 300 ms. With
  // auto-close and auto-reset off, it stays up at 100 until the hide below.
  dialog.setMinimumDuration(300);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  auto* bar = new QProgressBar(&dialog);
  bar->setRange(0, 100);
  dialog.setBar(bar);
  WindowProgress progress(bar);
  connect(&dialog, &QProgressDialog::canceled, this,
          [&cancel] { cancel.store(true, std::memory_order_relaxed); });
  // This blocks until the worker has finished, which is why result, cancel and the copies can be
  // captured by reference as locals.
  WaitForWorker([&] {
    result = exporter::ExportCapture(title, info, live, options, &progress, &cancel);
  });
  dialog.hide();
  setEnabled(true);
  exporting_ = false;
  return result;
}

// While an export runs, OK, Escape and the window's close are all ignored, so exec cannot return
// during the worker's run.
void CExport::accept() {
  if (!exporting_) QDialog::accept();
}

void CExport::reject() {
  if (!exporting_) QDialog::reject();
}

void CExport::closeEvent(QCloseEvent* event) {
  if (exporting_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Only the line length, width and control-line choice come from the program's options. The time
// choice keeps the ExportOptions default, and the constructor resets the start position and file
// name.
CExport* NewExportDialog(const capture::CLumarestDoc& doc, const app::ProgramOptions& persisted,
                         platform::Prompter& prompter, QWidget* parent) {
  exporter::ExportOptions options;
  options.lineLength = persisted.exportLineLength;
  options.halfWidth = persisted.exportMojiSize;
  options.controlLines = persisted.exportLineOut;
  const capture::CaptureInfo& info = doc.captureInfo;
  // An empty capture counts as 0 records held. Otherwise RecordCount counts from info.first to
  // info.last.
  const int64_t held = info.Empty() ? 0 : capture::RecordCount(info, info.first, info.last);
  return new CExport(doc, options, held, prompter, parent);
}

void RunExportDialog(const capture::CLumarestDoc& doc, app::ProgramOptions& persisted,
                     platform::Prompter& prompter, QWidget* parent) {
  // The dialog is deleted on return whatever the outcome, rather than being left to its Qt parent.
  std::unique_ptr<CExport> dialog(NewExportDialog(doc, persisted, prompter, parent));
  // Only the キャンセル button accepts, because no button takes Return. Escape or closing the window
  // rejects and leaves the program's options as they were.
  if (dialog->exec() != QDialog::Accepted) return;
  // The time box is not written back, so each opening starts it from the ExportOptions default.
  persisted.exportLineLength = dialog->Options().lineLength;
  persisted.exportMojiSize = dialog->Options().halfWidth;
  persisted.exportLineOut = dialog->Options().controlLines;
}

}  // namespace lmr::ui
