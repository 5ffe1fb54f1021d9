// The export dialog "ファイル出力": output file, line length, full- or
// half-width characters, control-line lines, record times and start
// position, checked and written by the export formatter on a worker thread
// with a progress display that can stop it.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

#include "app/ProgramOptions.h"
#include "capture/Document.h"
#include "export/ExportCapture.h"
#include "export/ExportOptions.h"
#include "platform/Prompter.h"

namespace lmr::ui {

class CExport : public QDialog {
  Q_OBJECT
 public:
  // `options` holds the persisted line length, width and control-line
  // choice; `recordsHeld` the records from the capture's first to its last
  // (0 for an empty store).
  CExport(const capture::CLumarestDoc& doc, const exporter::ExportOptions& options,
          int64_t recordsHeld, platform::Prompter& prompter, QWidget* parent = nullptr);

  const exporter::ExportOptions& Options() const { return options_; }
  // What the last export that ran reported (status kRefused before any).
  const exporter::ExportResult& LastResult() const { return lastResult_; }
  bool Exporting() const { return exporting_; }

  // The Save-As file chooser, given the edit's text; tests replace it.
  std::function<QString(const QString& current)> chooseFile;

  QLineEdit* FileEdit() const { return file_; }
  QLineEdit* LineLengthEdit() const { return lineLength_; }
  QLineEdit* StartEdit() const { return start_; }
  QRadioButton* FullWidthButton() const { return fullWidth_; }
  QRadioButton* HalfWidthButton() const { return halfWidth_; }
  QCheckBox* ControlLinesBox() const { return controlLines_; }
  QCheckBox* TimeBox() const { return time_; }
  QPushButton* FileButton() const { return fileButton_; }
  QPushButton* ExecuteButton() const { return execute_; }
  QPushButton* CloseButton() const { return close_; }

 public Q_SLOTS:
  // "実行": checks the entries in order, then exports; the dialog stays open.
  void Execute();
  void accept() override;
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ChooseFile();
  // Runs the formatter on a worker while this thread keeps the windows
  // painted and shows the progress; returns once the worker has finished.
  exporter::ExportResult RunExport();
  void Say(const std::string& text, const std::string& caption);

  const capture::CLumarestDoc& doc_;
  exporter::ExportOptions options_;
  int64_t recordsHeld_;
  platform::Prompter& prompter_;
  exporter::ExportResult lastResult_{exporter::ExportStatus::kRefused, {}, 0};
  bool exporting_ = false;

  QLineEdit* file_;
  QPushButton* fileButton_;
  QLineEdit* lineLength_;
  QRadioButton* fullWidth_;
  QRadioButton* halfWidth_;
  QCheckBox* controlLines_;
  QCheckBox* time_;
  QLineEdit* start_;
  QPushButton* execute_;
  QPushButton* close_;
};

// The dialog on the document with the export choices of the program's
// options, not yet shown.
CExport* NewExportDialog(const capture::CLumarestDoc& doc, const app::ProgramOptions& options,
                         platform::Prompter& prompter, QWidget* parent);

// The export command as the data view carries it out: the dialog on the
// document with the export choices of `options`; closed with "キャンセル" the
// line length, width and control-line choice are kept there.
void RunExportDialog(const capture::CLumarestDoc& doc, app::ProgramOptions& options,
                     platform::Prompter& prompter, QWidget* parent);

}  // namespace lmr::ui
