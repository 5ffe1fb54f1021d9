// The stored-file dialog ("データ受信"): lists the instrument's stored files
// and copies the selected ones into capture files in a chosen folder, over
// the document's link on the main window's link worker. While it is open the
// link's transfer flag keeps live monitoring idle.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "link/CAnalyzerLink.h"
#include "link/LinkWorker.h"
#include "link/StoredFiles.h"
#include "ui/WindowProgress.h"

namespace lmr::ui {

class CMoniterReceive : public QDialog {
  Q_OBJECT
 public:
  CMoniterReceive(link::CAnalyzerLink& link, link::LinkWorker& worker, QWidget* parent = nullptr);
  // A listing or transfer still running is asked to stop; it ends on the
  // worker without the dialog. Closing the dialog clears the transfer flag.
  ~CMoniterReceive() override;

  // Enters remote mode when needed and lists the files; without an
  // instrument the connection message is shown and the dialog closes.
  // `listed` (window thread) gets the listing's result (0: not connected).
  void Begin(std::function<void(int)> listed = nullptr);
  // "受信": the folder choice, then the selected files one by one.
  // `received` (window thread) gets the last result.
  void Receive(std::function<void(int)> received = nullptr);

  // The folder chooser and the overwrite question; tests replace them.
  std::function<QString()> chooseFolder;
  std::function<link::OverwriteAnswer(const std::string& name)> askOverwrite;

  bool Busy() const { return busy_; }
  QTreeWidget* List() const { return list_; }
  QString Status() const { return status_->text(); }
  QProgressBar* Progress() const { return progress_; }

  // Closing ("キャンセル", "戻る", Escape, the window's close button).
  void reject() override;

 private:
  // What the work on the worker uses; shared with its jobs, so that it
  // outlives a dialog closed meanwhile.
  struct Session;
  void FillList();
  void Run(std::function<int(link::CStoredFiles&)> work, std::function<void(int)> after);

  link::CAnalyzerLink& link_;
  link::LinkWorker& worker_;
  QTreeWidget* list_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* receive_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::shared_ptr<Session> session_;
  bool busy_ = false;
};

}  // namespace lmr::ui
