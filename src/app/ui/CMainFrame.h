// The main window: menus, tool bar, status bar, the status pane, the data
// view, the commands with their enable rules, dropped files, the recent-file
// list and the closing rules.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "app/Commands.h"
#include "app/ProgramOptions.h"
#include "capture/Document.h"
#include "link/CAnalyzerLink.h"
#include "link/LinkWorker.h"
#include "link/Monitor.h"
#include "platform/OptionsStore.h"
#include "platform/Prompter.h"
#include "ui/UiContext.h"

namespace lmr::ui {

class CVkStatusBar;
class CDockDeviceView;
class CLumarestView;
class CLogiAnaView;
class CDockTxView;
class CMoniterCapture;
class CMoniterProgramUp;
class CMoniterReceive;
class QtWindowThread;

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  // Reads the program options from `store` into `context`, which the views
  // and dialogs share; they are written back when the frame is destroyed.
  // `link` may be null (no device library).
  CMainFrame(platform::Prompter& prompter, platform::OptionsStore& store,
             capture::CLumarestDoc& doc, link::CAnalyzerLink* link, UiContext& context,
             QWidget* parent = nullptr);
  ~CMainFrame() override;

  // Runs a command as the menu, tool bar or accelerator would (only when it
  // is enabled). Returns whether it ran.
  bool Run(app::Cmd cmd);
  // The enable state of every command, from the document and the link.
  app::FrameState State() const;
  void UpdateCommandUi();
  QAction* Action(app::Cmd cmd) const;

  // Opens a capture file as the open command does (used for the command line
  // and dropped files).
  bool OpenFile(const QString& file);
  bool SaveTo(const QString& file);

  // The panes: the status pane shown or hidden as chosen and the transmit
  // pane in transmit mode, the status bar's settings panes, the status pane
  // rebuilt for the capture or its values refreshed, the status bar laid out
  // for a closed or an open link (line panes shown), and the line panes'
  // states redrawn.
  void ShowDockPanes();
  void RefreshSettingsPanes();
  void RebuildDevicePane();
  void RefreshDevicePane();
  void ShowDisconnectedPanes();
  void ShowConnectedPanes();
  void RefreshLinePanes();

  CLumarestView* View() const { return view_; }
  capture::CLumarestDoc& Document() const { return doc_; }
  platform::Prompter& Prompter() const { return prompter_; }
  UiContext& Context() const { return context_; }
  CLogiAnaView* LogicView() const { return logicView_; }
  // Shows the data view (`toData`, or when the logic-analyzer view is
  // shown) or else the logic-analyzer view.
  void SwitchView(bool toData);
  bool LogicViewShown() const { return logicShown_; }
  CVkStatusBar* StatusBar() const { return statusBar_; }
  CDockDeviceView* DevicePane() const { return devicePane_; }
  CDockTxView* TxPane() const { return txPane_; }
  QMenu* RecentMenu() const { return recentMenu_; }

  // File choosers and the about box; tests replace them.
  std::function<QString()> chooseOpenFile;
  std::function<QString(const QString& suggested)> chooseSaveFile;

  // The link to the instrument (null: no device library). Every exchange
  // with the instrument, live monitoring included, runs on its link worker.
  void SetLink(link::CAnalyzerLink* link);
  link::CMonitor* Monitor() const { return monitor_.get(); }
  link::LinkWorker* Worker() const { return worker_.get(); }
  // The instrument dialogs, built and started (listing the stored files,
  // opening the dialog's own link) but not shown; null without a device
  // library (after the connection message). `opened` (window thread) tells
  // whether the firmware dialog's link could be opened.
  CMoniterReceive* NewStoredFilesDialog();
  CMoniterCapture* NewScreenCaptureDialog();
  CMoniterProgramUp* NewFirmwareDialog(std::function<void(bool opened)> opened = nullptr);
  // Ends the running connect or online transfer, as the busy pane's
  // "キャンセル" button does.
  void CancelLinkJob();
  bool Connected() const;
  bool Measuring() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  QAction* AddAction(app::Cmd cmd, std::function<void()> handler, bool checkable = false);
  void UpdateTitle();
  void AddRecent(const QString& file);
  void RebuildRecentMenu();
  void AfterNewCapture();
  // Before the capture is replaced or the window closes: when the store holds
  // records that are in no file, asks whether to save them (yes saves, no
  // discards); false when the user cancels or the save did not happen.
  bool SaveModified();
  // "上書き保存" returning whether the capture is now in a file.
  bool SaveDocument();

  void OnNew();
  void OnOpen();
  void OnSave();
  void OnSaveAs();
  void OnHexView();
  void OnControlLines();
  void OnLineStyle(int style);
  void OnDevicePane();
  void OnConnect();
  void OnDisconnect();
  void OnStart();
  void OnStop();
  void AttachLink();
  // Hands the link the libraries the program's options choose now.
  void HandLibraryChoice();
  // One polling step, on the link worker.
  void MonitorStep();
  void ShowLinkBusy();
  void OnStoredFiles();
  void OnOnlineData();
  void OnScreenCapture();
  void OnFirmware();
  bool HasDeviceLibrary();
  void OnModelSelect();
  void OnEnvironment();
  void OnInstrumentSettings();
  void OnTransmitEntry(int row);
  void OnAbout();
  void OnToggleLine(int entry);

  platform::Prompter& prompter_;
  platform::OptionsStore& store_;
  capture::CLumarestDoc& doc_;
  link::CAnalyzerLink* link_;
  UiContext& context_;
  std::map<app::Cmd, QAction*> actions_;
  QMenu* recentMenu_ = nullptr;
  QStringList recentFiles_;
  CLumarestView* view_ = nullptr;
  CLogiAnaView* logicView_ = nullptr;
  bool logicShown_ = false;
  CVkStatusBar* statusBar_ = nullptr;
  CDockDeviceView* devicePane_ = nullptr;
  CDockTxView* txPane_ = nullptr;
  bool devicePaneVisible_ = true;
  QTimer idleUpdate_;
  std::unique_ptr<link::CMonitor> monitor_;
  std::unique_ptr<QtWindowThread> windowThread_;
  std::unique_ptr<link::LinkWorker> worker_;
  // The result of the worker's last polling step (worker thread only).
  int lastTickResult_ = 0;
  QLabel* busyLabel_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  // A close asked for while a job ran, or after the instrument has left
  // remote mode.
  bool closeWhenIdle_ = false;
  bool monitoring_ = false;  // the view has started the polling
  bool closeReady_ = false;
  std::unique_ptr<platform::Prompter> savePrompter_;
  bool optionsWritten_ = false;
};

}  // namespace lmr::ui
