// The main window: menus, tool bar, status bar, the status pane, the data
// view, the commands with their enable rules, dropped files, the recent-file
// list and the closing rules.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QMenu>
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
#include "link/Monitor.h"
#include "platform/OptionsStore.h"
#include "platform/Prompter.h"

namespace lmr::ui {

class CVkStatusBar;
class CDockDeviceView;
class CLumarestView;
class CLogiAnaView;
class CDockTxView;

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  // Reads the program options from `store`; they are written back when the
  // frame is destroyed. `link` may be null (no device library).
  CMainFrame(platform::Prompter& prompter, platform::OptionsStore& store,
             capture::CLumarestDoc& doc, link::CAnalyzerLink* link, QWidget* parent = nullptr);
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

  // Redraws panes: 15 pane visibility, 17 status bar, 18 rebuild the status
  // pane, 19 refresh its values, 20 to 22 the status bar's panes by mode.
  void RefreshPanes(int kind);

  CLumarestView* View() const { return view_; }
  capture::CLumarestDoc& Document() const { return doc_; }
  platform::Prompter& Prompter() const { return prompter_; }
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

  // The link to the instrument (null: no device library); live monitoring
  // runs on it from the data view's timer.
  void SetLink(link::CAnalyzerLink* link);
  link::CMonitor* Monitor() const { return monitor_.get(); }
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
  void NewMonitor();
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
  std::unique_ptr<platform::Prompter> savePrompter_;
  bool optionsWritten_ = false;
};

// The process-wide main frame (set while one exists).
CMainFrame* MainFrame();

}  // namespace lmr::ui
