// The main window: menus, tool bar, status bar, the status pane, the data
// view, the commands with their enable rules, the file commands, dropped
// files and the closing rules. The instrument session and the recent-file
// menu are objects of their own that the frame owns.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "app/Commands.h"
#include "app/ProgramOptions.h"
#include "app/ui/InstrumentSession.h"
#include "app/ui/RecentFiles.h"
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

  // The session with the instrument (link, worker, monitoring, the
  // instrument commands); the calls below are its own.
  InstrumentSession& Session() const { return *session_; }
  void SetLink(link::CAnalyzerLink* link) { session_->SetLink(link); }
  link::CMonitor* Monitor() const { return session_->Monitor(); }
  link::LinkWorker* Worker() const { return session_->Worker(); }
  CMoniterReceive* NewStoredFilesDialog() { return session_->NewStoredFilesDialog(); }
  CMoniterCapture* NewScreenCaptureDialog() { return session_->NewScreenCaptureDialog(); }
  CMoniterProgramUp* NewFirmwareDialog(std::function<void(bool opened)> opened = nullptr) {
    return session_->NewFirmwareDialog(std::move(opened));
  }
  void CancelLinkJob() { session_->CancelLinkJob(); }
  bool Connected() const { return session_->Connected(); }
  bool Measuring() const { return session_->Measuring(); }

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
  void OnOnlineData();
  void OnStoredFiles();
  void OnScreenCapture();
  void OnFirmware();
  void OnModelSelect();
  void OnEnvironment();
  void OnInstrumentSettings();
  void OnAbout();
  void OnToggleLine(int entry);

  platform::Prompter& prompter_;
  platform::OptionsStore& store_;
  capture::CLumarestDoc& doc_;
  UiContext& context_;
  std::map<app::Cmd, QAction*> actions_;
  QMenu* recentMenu_ = nullptr;
  std::unique_ptr<RecentFiles> recent_;
  CLumarestView* view_ = nullptr;
  CLogiAnaView* logicView_ = nullptr;
  bool logicShown_ = false;
  CVkStatusBar* statusBar_ = nullptr;
  CDockDeviceView* devicePane_ = nullptr;
  CDockTxView* txPane_ = nullptr;
  bool devicePaneVisible_ = true;
  InstrumentSession* session_ = nullptr;
  // A close asked for while a job ran, or after the instrument has left
  // remote mode.
  bool closeWhenIdle_ = false;
  bool closeReady_ = false;
};

}  // namespace lmr::ui
