// The measurement settings dialog "設定": eight pages over a working copy of
// the settings (no logic-analyzer page on the QM-10A), settings files, reading
// from and writing to the instrument, and a status bar with progress.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <functional>
#include <memory>
#include <string>

#include "platform/Progress.h"
#include "platform/Prompter.h"
#include "settings/SettingsPages.h"
#include "settings/ui/CTabQmParaCom.h"
#include "settings/ui/CTabQmParaLogiAna.h"
#include "settings/ui/CTabQmParaTimer.h"
#include "settings/ui/CTabQmParaTriger.h"
#include "settings/ui/CTabQmParaTx.h"
#include "settings/ui/CTabQmParaView.h"

namespace lmr::ui {

class CProgressStatusBar;

// How the dialog reaches the instrument. Each exchange runs on the link
// worker with the link marked busy, so the dialog keeps painting and the live
// polling waits; `read`, `write` and `resetCounter` run there, on copies.
struct SettingsRemote {
  // Queues `work` on the link worker; `done` runs on the window thread once
  // it has finished.
  std::function<void(const std::string& name, std::function<void()> work,
                     std::function<void()> done)>
      submit;
  // Reads every settings block into the record.
  std::function<bool(int32_t linkModel, settings::MeasurementSettings&, platform::Progress&)> read;
  std::function<bool(int32_t linkModel, const settings::MeasurementSettings&, platform::Progress&)>
      write;
  // Resets counter `index` and returns the value the instrument reports, or -1.
  std::function<int64_t(int32_t linkModel, int index)> resetCounter;
};

// The data-input dialog's modes the pages open.
struct SettingsEditors {
  TxEditor transmit;
  PatternEditor pattern;
  CellEditor cell;
};

// The remote-synchronisation boxes.
struct RemoteSync {
  bool read = false;   // "自動読出" (kept, not shown)
  bool write = false;  // "自動書込"
};

// What the dialog shares with the rest of the program beside the record.
struct SettingsShared {
  // The program's one copy buffer, which the transmit page copies to and
  // pastes from.
  settings::TxCopyBuffer& copyBuffer;
  bool hexView = false;
  // The remote-synchronisation boxes as the dialog opens; OK gives them
  // back (Sync).
  RemoteSync sync;
};

class CQmParameterDlg : public QDialog {
  Q_OBJECT
 public:
  enum Tab { kProtocol, kCom, kTx, kTrigger, kTimer, kCounter, kView, kLogic };

  CQmParameterDlg(const settings::MeasurementSettings& settings, bool connected, int32_t linkModel,
                  platform::Prompter& prompter, SettingsRemote remote, SettingsEditors editors,
                  SettingsShared shared, QWidget* parent = nullptr);
  ~CQmParameterDlg() override;

  // The working record (what OK hands back).
  const settings::MeasurementSettings& Settings() const { return pages_.settings; }
  settings::SettingsPages& Pages() { return pages_; }
  bool AutoWrite() const;
  // The remote-synchronisation boxes as the last OK took them (as given,
  // before one); the caller keeps them.
  const RemoteSync& Sync() const { return sync_; }

  // The commands, as the buttons and menu run them. The remote ones start an
  // exchange on the link worker and return; their results reach the pages
  // when it has finished.
  void Initialize();
  void SaveToFile();
  void LoadFromFile();
  void RemoteRead();
  void RemoteWrite();
  void ResetCounter(int index);
  void accept() override;
  void reject() override;
  // An exchange with the instrument is running; the commands wait for it.
  bool RemoteBusy() const { return remoteBusy_; }
  // Shows tab `tab` (an index of Tab; the logic page exists unless QM-10A).
  void ShowTab(Tab tab);

  // File choosers; tests replace them.
  std::function<QString()> chooseSaveFile;
  std::function<QString()> chooseOpenFile;

  QTabWidget* Tabs() const { return tabs_; }
  CTabQmParaProtocol* ProtocolTab() const { return protocol_; }
  CTabQmParaCom* ComTab() const { return com_; }
  CTabQmParaTx* TxTab() const { return tx_; }
  CTabQmParaTriger* TriggerTab() const { return trigger_; }
  CTabQmParaTimer* TimerTab() const { return timer_; }
  CTabQmParaCounter* CounterTab() const { return counter_; }
  CTabQmParaView* ViewTab() const { return view_; }
  CTabQmParaLogiAna* LogicTab() const { return logic_; }
  CProgressStatusBar* StatusBar() const { return status_; }
  QPushButton* Button(const char* name) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SyncPages();
  void LoadPages();
  void ReloadLinePages();
  bool CollectPages();
  bool ValidateCurrentPage();
  void ShowModel(const QString& status);
  settings::TriggerSetting const* Trigger(int source) const;
  // Runs `exchange` on the link worker with the commands off, then `apply`
  // here (not when the dialog has gone meanwhile).
  void RunRemote(const std::string& name, std::function<void()> exchange,
                 std::function<void()> apply);
  void SetRemoteBusy(bool on);
  // Reads the instrument's settings into a copy of the record; `done` gets
  // the copy, which holds the whole image when `ok`.
  void ReadImage(std::function<void(bool ok, const settings::MeasurementSettings& image)> done);
  // Writes the record as it is now; `done` hears whether all blocks went.
  void WriteImage(std::function<void(bool ok)> done);
  void Finish();
  TriggerContext MakeTriggerContext() const;

  settings::SettingsPages pages_;
  bool connected_;
  int32_t linkModel_;
  platform::Prompter& prompter_;
  SettingsRemote remote_;
  SettingsEditors editors_;
  bool hexView_;
  RemoteSync sync_;
  QTabWidget* tabs_;
  CTabQmParaProtocol* protocol_;
  CTabQmParaCom* com_;
  CTabQmParaTx* tx_;
  CTabQmParaTriger* trigger_;
  CTabQmParaTimer* timer_;
  CTabQmParaCounter* counter_;
  CTabQmParaView* view_;
  CTabQmParaLogiAna* logic_ = nullptr;
  CProgressStatusBar* status_;
  QCheckBox* autoWrite_;
  QCheckBox* autoRead_;
  std::map<std::string, QPushButton*> buttons_;
  QAction* readAction_ = nullptr;
  QAction* writeAction_ = nullptr;
  QMenuBar* menu_ = nullptr;
  bool remoteBusy_ = false;
  // Fed by the worker; queued to the bar in status pane 2.
  std::shared_ptr<platform::Progress> progress_;
};

}  // namespace lmr::ui
