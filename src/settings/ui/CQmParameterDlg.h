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

// How the dialog reaches the instrument; the caller runs each exchange on the
// link with the link marked busy.
struct SettingsRemote {
  // Reads every settings block into the record; the blocks read before a
  // failure stay in it.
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

class CQmParameterDlg : public QDialog {
  Q_OBJECT
 public:
  enum Tab { kProtocol, kCom, kTx, kTrigger, kTimer, kCounter, kView, kLogic };

  CQmParameterDlg(const settings::MeasurementSettings& settings, bool connected, int32_t linkModel,
                  platform::Prompter& prompter, SettingsRemote remote, SettingsEditors editors,
                  bool hexView, QWidget* parent = nullptr);
  ~CQmParameterDlg() override;

  // The working record (what OK hands back).
  const settings::MeasurementSettings& Settings() const { return pages_.settings; }
  settings::SettingsPages& Pages() { return pages_; }
  bool AutoWrite() const;

  // The commands, as the buttons and menu run them.
  void Initialize();
  void SaveToFile();
  void LoadFromFile();
  bool RemoteRead();
  bool RemoteWrite();
  void ResetCounter(int index);
  void accept() override;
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
  TriggerContext MakeTriggerContext() const;

  settings::SettingsPages pages_;
  bool connected_;
  int32_t linkModel_;
  platform::Prompter& prompter_;
  SettingsRemote remote_;
  SettingsEditors editors_;
  bool hexView_;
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
  std::unique_ptr<platform::Progress> progress_;
};

}  // namespace lmr::ui
