// The firmware-update dialog: the file choice, the check box for an
// instrument that no longer starts, progress and status texts, over the
// dialog's own link (opened with the dialog, closed with it) on its own link
// worker. Closing is refused while an update runs; it asks for a cancel,
// which the update takes where it may.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <functional>
#include <memory>

#include "link/CAnalyzerLink.h"
#include "link/Firmware.h"
#include "link/LinkWorker.h"
#include "link/ui/DialogLink.h"
#include "ui/QtWindowThread.h"
#include "ui/WindowProgress.h"

namespace lmr::ui {

class CMoniterProgramUp : public QDialog {
  Q_OBJECT
 public:
  CMoniterProgramUp(const link::CAnalyzerLink& like, platform::Prompter& prompter,
                    platform::Clock& clock, QWidget* parent = nullptr);
  ~CMoniterProgramUp() override;

  // Opens the dialog's link on its worker; without an instrument the
  // connection message is shown and the dialog closes. `opened` (window
  // thread) tells how it went.
  void Begin(std::function<void(bool)> opened = nullptr);
  // "ファイル選択" with the file chooser (tests replace it).
  void ChooseFile();
  std::function<QString()> chooseFile;
  // "更新"; `finished` (window thread) gets the outcome.
  void StartUpdate(std::function<void(link::CFirmwareUpdate::Outcome)> finished = nullptr);
  bool Busy() const { return busy_; }
  int ErrorCode() const { return update_.errorCode; }
  QString Status() const { return status_->text(); }
  QCheckBox* PowerCycleBox() const { return powerCycle_; }
  QProgressBar* Progress() const { return progress_; }
  QPushButton* CancelButton() const { return cancel_; }
  link::CAnalyzerLink& Link() { return *link_; }

  // Closing ("キャンセル", "戻る", Escape, the window's close button).
  void reject() override;

 private:
  // The update's view, called on the worker: handed to the window thread.
  class View final : public link::FirmwareView {
   public:
    explicit View(CMoniterProgramUp& d) : d_(d) {}
    void SetStatus(const std::string& text) override;
    void SetControlsEnabled(bool enabled) override;
    void SetCancelEnabled(bool enabled) override;
    void CancelBecomesFinish() override;

   private:
    CMoniterProgramUp& d_;
  };

  QtWindowThread window_;
  link::DialogLink link_;
  QLabel* file_ = nullptr;
  QPushButton* choose_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QCheckBox* powerCycle_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* cancel_ = nullptr;
  View view_{*this};
  std::unique_ptr<WindowProgress> progressSink_;
  link::CFirmwareUpdate update_;
  std::unique_ptr<link::LinkWorker> worker_;
  bool busy_ = false;
  bool finished_ = false;
};

}  // namespace lmr::ui
