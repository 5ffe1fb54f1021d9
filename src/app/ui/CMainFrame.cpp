// The main window and its command handlers.
#include "app/ui/CMainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMenuBar>
#include <QMimeData>
#include <QShortcut>

#include "app/ui/CAboutDlg.h"
#include "app/ui/CConfigDlg.h"
#include "app/ui/CModelSelectDlg.h"
#include "app/ui/DataInputEditors.h"
#include "app/ui/QtPlatform.h"
#include "app/ui/ToolIcons.h"
#include "decode/ui/CMessagePane.h"
#include "export/ui/CExport.h"
#include "link/ui/CMoniterCapture.h"
#include "link/ui/CMoniterProgramUp.h"
#include "link/ui/CMoniterReceive.h"
#include "logic/ui/CLogiAnaView.h"
#include "search/ui/CDataInputDig.h"
#include "settings/ui/CDockTxView.h"
#include "settings/ui/SettingsCommand.h"
#include "status/ui/CDockDeviceView.h"
#include "ui/QtWindowThread.h"
#include "view/ui/CLumarestView.h"
#include "view/ui/CPrintSupport.h"
#include "view/ui/CVkStatusBar.h"

namespace lmr::ui {

using app::Cmd;

// Construction order matters. The options are read before any view exists. The view comes before
// everything that takes it by reference (the session, printing and the actions). The message pane
// exists before CreateMenus uses its toggle action. CreateMenus runs before RecentFiles receives
// recentMenu_. recent_ and session_ must exist before the final UpdateCommandUi, which uses both.
CMainFrame::CMainFrame(platform::Prompter& prompter, platform::OptionsStore& store,
                       capture::CLumarestDoc& doc, link::CAnalyzerLink* link, UiContext& context,
                       QWidget* parent)
    : QMainWindow(parent), prompter_(prompter), store_(store), doc_(doc), context_(context) {
  setObjectName("MainFrame");
  setMinimumSize(800, 600);
  // Lets dragEnterEvent and dropEvent below receive dragged files.
  setAcceptDrops(true);
  setWindowIcon(AppIcon());
  // The options are read before the views exist.
  context_.options = app::ReadProgramOptions(store_);

  // QFileDialog returns an empty string when the user cancels, and OnOpen then does nothing.
  chooseOpenFile = [this] {
    return QFileDialog::getOpenFileName(this, "開く", QString(), capture::kCaptureFileFilter);
  };
  chooseSaveFile = [this](const QString& suggested) {
    // Both SaveDocument and OnSaveAs use this chooser, and both treat its empty result as a
    // cancelled save.
    QFileDialog dialog(this, "名前を付けて保存", suggested, capture::kCaptureFileFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix is given ".VKD", so "run1" is saved as "run1.VKD".
    dialog.setDefaultSuffix("VKD");
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };

  // The frame is the view's Qt parent, so the view is deleted with it; view_ is not owned by a
  // smart pointer.
  view_ = new CLumarestView(doc_, prompter_, context_, this);
  setCentralWidget(view_);
  // The view asks for the search and export dialogs; the frame opens them.
  view_->editCriteria = [this](search::SearchCriteria& criteria) {
    // The dialog receives the current model and the shared glyphs and hex flag, so the values it
    // shows follow the display options in effect.
    return CDataInputDig::EditSearch(criteria, doc_.settings.model, prompter_,
                                     {context_.glyphs, context_.options.hexView}, view_);
  };
  view_->runExport = [this] { RunExportDialog(doc_, context_.options, prompter_, view_); };
  // Called after the view has laid out a capture. The status pane is rebuilt from the capture info
  // and the message pane is told the capture changed.
  view_->onCaptureLaidOut = [this] {
    RebuildDevicePane();
    if (messagePane_) messagePane_->CaptureChanged();
  };
  view_->onLinkFailure = [this] {
    ShowDockPanes();
    UpdateCommandUi();
  };
  view_->onRefreshStatus = [this] {
    RefreshLinePanes();
    RefreshDevicePane();
  };
  // A measurement that starts begins a new, untitled capture.
  view_->onRefreshFrame = [this] {
    ShowDockPanes();
    RefreshSettingsPanes();
    UpdateTitle();
    UpdateCommandUi();
  };
  logicView_ = new CLogiAnaView(doc_, context_, this);
  logicView_->hide();
  // The logic view asks the session whether a measurement runs instead of keeping its own flag.
  logicView_->measuring = [this] { return Measuring(); };
  // Copy's enable rule reads view_->CanCopy(), so each selection change refreshes the command
  // state.
  connect(view_, &CLumarestView::SelectionChanged, this, &CMainFrame::UpdateCommandUi);

  statusBar_ = new CVkStatusBar(this);
  setStatusBar(statusBar_);
  // The status bar reads the capture's settings, the current settings and the line state through
  // these pointers, and the connected state through the lambda, so it always shows live values.
  statusBar_->SetSource({&doc_.captureInfo.settings, &doc_.settings, &doc_.lineState,
                         [this] { return Connected(); }});
  statusBar_->Setup();
  // The record times sit beside the message, before the panes.
  statusBar_->addWidget(view_->TimePane());
  view_->TimePane()->show();
  // The session takes the view, status bar and options by reference, so it is built only after
  // they exist.
  session_ = new InstrumentSession(prompter_, doc_, *view_, *statusBar_, context_.options, this);
  connect(session_, &InstrumentSession::CaptureReplaced, this, &CMainFrame::AfterNewCapture);
  connect(session_, &InstrumentSession::LinkOpened, this, &CMainFrame::ShowConnectedPanes);
  connect(session_, &InstrumentSession::LinkClosed, this, [this] {
    ShowDisconnectedPanes();
    RefreshLinePanes();
  });
  // closeWhenIdle_ is set by closeEvent when a job was still running. When the job ends, close()
  // runs closeEvent again, and the remaining checks (refusal, saving, disconnect) apply then.
  connect(session_, &InstrumentSession::BusyChanged, this, [this](bool busy) {
    UpdateCommandUi();
    if (!busy && closeWhenIdle_) {
      closeWhenIdle_ = false;
      close();
    }
  });
  // Menus are updated when they open; the tool bar on the session's poll.
  connect(session_, &InstrumentSession::Polled, this, &CMainFrame::UpdateCommandUi);
  // The indicator is compared with the command values, so only the RS and ER panes react, and Run
  // still applies the enable rule.
  connect(statusBar_, &CVkStatusBar::PaneDoubleClicked, this, [this](int indicator) {
    if (indicator == static_cast<int>(Cmd::kToggleRs)) Run(Cmd::kToggleRs);
    if (indicator == static_cast<int>(Cmd::kToggleEr)) Run(Cmd::kToggleEr);
  });

  devicePane_ = new CDockDeviceView(this);
  devicePane_->setAllowedAreas(Qt::AllDockWidgetAreas);
  addDockWidget(Qt::LeftDockWidgetArea, devicePane_);
  resizeDocks({devicePane_}, {220}, Qt::Horizontal);
  connect(devicePane_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    // The choice is recorded only while the window is visible and not minimized, so minimizing or
    // hiding the whole window does not count as hiding the pane; a floating pane counts as shown.
    if (!isMinimized() && isVisible()) devicePaneVisible_ = visible || devicePane_->isFloating();
  });

  // The decoded messages, beside the status pane; hidden until asked for.
  messagePane_ = new CMessagePane(doc_.captureInfo, this);
  messagePane_->setAllowedAreas(Qt::AllDockWidgetAreas);
  messagePane_->measuring = [this] { return Measuring(); };
  // The message pane is placed beside the status pane in the same dock area rather than being
  // added separately.
  splitDockWidget(devicePane_, messagePane_, Qt::Horizontal);
  messagePane_->hide();
  // The first time it is shown it takes the room its columns need.
  auto sized = std::make_shared<QMetaObject::Connection>();
  *sized = connect(messagePane_, &QDockWidget::visibilityChanged, this, [this, sized](bool shown) {
    // The connection is held in a shared_ptr that the lambda captures, so the lambda can
    // disconnect itself. Only the first showing sets widths of 220 and 600; later showings keep
    // whatever the user chose.
    if (!shown) return;
    disconnect(*sized);
    resizeDocks({devicePane_, messagePane_}, {220, 600}, Qt::Horizontal);
  });
  // When the view releases its records, the message pane drops its own references to them too.
  view_->onReleaseRecords = [this] { messagePane_->ReleaseRecords(); };
  connect(messagePane_, &CMessagePane::RecordsChosen, view_,
          &CLumarestView::ShowRecords);
  connect(view_, &CLumarestView::SelectionChanged, messagePane_, [this] {
    const view::HighlightRange shown = view_->Core().Highlight();
    // The pane follows the selection only when the highlight's kind is non-zero, starting at the
    // highlight's first record.
    if (shown.kind != 0) messagePane_->ShowRecord(shown.startIndex);
  });

  txPane_ = new CDockTxView(this);
  txPane_->setAllowedAreas(Qt::AllDockWidgetAreas);
  addDockWidget(Qt::RightDockWidgetArea, txPane_);
  resizeDocks({txPane_}, {200}, Qt::Horizontal);
  // A row picked in the transmit pane is passed straight to the session.
  txPane_->onSelect = [this](int row) { session_->SelectTransmitEntry(row); };
  txPane_->RefreshTxView(doc_.settings, context_.options.hexView);
  // The same visibility rule as ShowDockPanes: the pane is shown only when the capture's operating
  // mode is 2.
  txPane_->setVisible(doc_.captureInfo.settings.operatingMode == 2);

  // Menus and the tool bar look actions up with Action(), so the actions must be created first.
  CreateActions();
  CreateMenus();
  CreateToolBar();

  recent_ = std::make_unique<RecentFiles>(recentMenu_, [this](const QString& file) {
    // A recent-file entry is not a QAction, so the Open rule is checked here. OpenFile still
    // refuses while connected.
    if (app::CommandEnabled(Cmd::kOpen, State())) OpenFile(file);
  });

  // The initial layout, status pane and title are set up before the link is handed over. The
  // single UpdateCommandUi at the end then sees the session with its link.
  view_->OnUpdate(Hint::kRelayout);
  RebuildDevicePane();
  UpdateTitle();
  session_->SetLink(link);
  UpdateCommandUi();
}

// The session is a Qt child of the frame. Deleting it here also removes it from the frame's
// children, so Qt does not delete it a second time.
CMainFrame::~CMainFrame() {
  // The session goes first: its polling uses the view and the document.
  delete session_;
  session_ = nullptr;
  // The options, including hex view changed from the menu, are stored only here and in
  // OnEnvironment.
  app::WriteProgramOptions(store_, context_.options);
  recent_->Save();
}

// A fresh snapshot is built on every call. As an example, an empty capture gives recordCount 0
// without calling RecordCount. The view_ check allows calls before the view exists, but session_
// is used unconditionally.
app::FrameState CMainFrame::State() const {
  app::FrameState s;
  s.measuring = Measuring();
  s.connected = Connected();
  s.holdsData = doc_.holdsData;
  const auto& info = doc_.captureInfo;
  s.recordCount = info.Empty() ? 0 : capture::RecordCount(info, info.first, info.last);
  s.hasSelection = view_ != nullptr && view_->CanCopy();
  s.lineCorrelation = info.settings.lineCorrelation;
  // Only bit 0 of captureFlags is read for captureHasLogic.
  s.captureHasLogic = (info.captureFlags & 1) != 0;
  s.laEnabled = info.settings.laEnabled;
  s.captureModel = info.settings.model;
  s.hexView = context_.options.hexView;
  s.controlLineDisplay = context_.controlLineDisplay;
  s.lineDrawStyle = doc_.settings.lineDrawStyle;
  s.devicePaneVisible = devicePaneVisible_;
  s.logicViewShown = logicShown_;
  s.linkBusy = session_->Busy();
  return s;
}

// Returns null for a command that never received an action, such as the RS and ER toggles; Run
// then reports that it did not run.
QAction* CMainFrame::Action(Cmd cmd) const {
  auto it = actions_.find(cmd);
  return it == actions_.end() ? nullptr : it->second;
}

// A command without text gets an empty label, and a shortcut is set only when its text defines
// one. A second AddAction for the same command would replace the map entry.
QAction* CMainFrame::AddAction(Cmd cmd, std::function<void()> handler, bool checkable) {
  const auto text = app::TextOf(cmd);
  auto* action = new QAction(text ? Q(text->text) : QString(), this);
  if (text && !text->shortcut.empty()) action->setShortcut(QKeySequence(Q(text->shortcut)));
  action->setStatusTip(Q(app::HintOf(cmd)));
  action->setCheckable(checkable);
  action->setData(static_cast<int>(cmd));
  connect(action, &QAction::triggered, this, [this, cmd, handler] {
    // The rule is checked again: a shortcut may fire before the idle update.
    if (app::CommandEnabled(cmd, State())) {
      // A row count still running on the view's worker is finished first by
      // the commands that need every row or change what it reads on this
      // thread; those that replace the capture stop it themselves.
      if (app::JoinsRowCount(cmd)) view_->FinishRowCount();
      handler();
    }
    // The command state is refreshed after every trigger, including a trigger that the rule
    // refused.
    UpdateCommandUi();
  });
  actions_[cmd] = action;
  return action;
}

bool CMainFrame::Run(Cmd cmd) {
  if (!app::CommandEnabled(cmd, State())) return false;
  // The RS and ER toggles have no QAction, so Run calls their handler directly after the rule
  // check.
  if (cmd == Cmd::kToggleRs) {
    OnToggleLine(capture::kLineStateRs);
    return true;
  }
  if (cmd == Cmd::kToggleEr) {
    OnToggleLine(capture::kLineStateEr);
    return true;
  }
  QAction* action = Action(cmd);
  if (action == nullptr) return false;
  // A disabled action ignores trigger(): its state may lag behind a job or a
  // stop that has just ended.
  UpdateCommandUi();
  // The triggered handler checks CommandEnabled again, so Run's true result means only that the
  // rule allowed the command when Run checked it.
  action->trigger();
  return true;
}

void CMainFrame::CreateActions() {
  AddAction(Cmd::kNew, [this] { OnNew(); })->setIcon(ToolIcon(ToolGlyph::kNew));
  AddAction(Cmd::kOpen, [this] { OnOpen(); })->setIcon(ToolIcon(ToolGlyph::kOpen));
  AddAction(Cmd::kSave, [this] { OnSave(); })->setIcon(ToolIcon(ToolGlyph::kSave));
  AddAction(Cmd::kSaveAs, [this] { OnSaveAs(); });
  AddAction(Cmd::kExport, [this] { view_->OnUpdate(Hint::kExport); });
  // A single print support object, parented to the frame, is shared by print, preview and page
  // setup.
  auto* printing = new CPrintSupport(doc_, *view_, this);
  // Printing reads the records while its dialogs run: the monitoring waits.
  AddAction(Cmd::kPrint, [this, printing] {
    // The pause lasts for the lambda's scope, and printing happens only when Still() reports true.
    // Page setup reads no records and runs without a pause.
    CLumarestView::MonitoringPause pause(*view_);
    if (pause.Still()) printing->Print();
  });
  AddAction(Cmd::kPrintPreview, [this, printing] {
    CLumarestView::MonitoringPause pause(*view_);
    if (pause.Still()) printing->Preview();
  });
  AddAction(Cmd::kPrintSetup, [printing] { printing->PageSetup(); });
  AddAction(Cmd::kExit, [this] { close(); });
  AddAction(Cmd::kCopy, [this] { view_->Copy(); })->setIcon(ToolIcon(ToolGlyph::kCopy));
  // The search texts carry their keys; the keys work through shortcuts of
  // their own so that the menus do not show them twice.
  for (auto [cmd, hint, key] : {std::tuple{Cmd::kSearch, Hint::kSearchDialog, "Ctrl+F1"},
                                {Cmd::kFindNext, Hint::kFindNext, "F3"},
                                {Cmd::kFindPrevious, Hint::kFindPrevious, "Shift+F3"}}) {
    // Copies: older compilers do not let a lambda capture a structured binding.
    const Cmd command = cmd;
    const Hint viewHint = hint;
    // Each shortcut goes through Run, so it obeys the same enable rule as the menu item it
    // mirrors.
    AddAction(command, [this, viewHint] { view_->OnUpdate(viewHint); });
    connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this,
            [this, command] { Run(command); });
  }
  // For checkable actions, UpdateCommandUi sets the checked state from CommandChecked rather than
  // leaving Qt's own toggling in charge.
  AddAction(
      Cmd::kHexView, [this] { OnHexView(); }, true)
      ->setIcon(ToolIcon(ToolGlyph::kHex));
  AddAction(
      Cmd::kControlLines, [this] { OnControlLines(); }, true)
      ->setIcon(ToolIcon(ToolGlyph::kLines));
  AddAction(
      Cmd::kLineStyleLine, [this] { OnLineStyle(0); }, true);
  AddAction(
      Cmd::kLineStyleFilled, [this] { OnLineStyle(1); }, true);
  AddAction(
      Cmd::kDevicePane, [this] { OnDevicePane(); }, true);
  // SwitchView(false) toggles between the views. With the data view shown it brings up the logic
  // view; with the logic view shown it returns to the data view.
  AddAction(
      Cmd::kLogicView, [this] { SwitchView(false); }, true);
  AddAction(Cmd::kConnect, [this] { OnConnect(); })->setIcon(ToolIcon(ToolGlyph::kConnect));
  AddAction(Cmd::kDisconnect, [this] {
    session_->Disconnect();
  })->setIcon(ToolIcon(ToolGlyph::kDisconnect));
  AddAction(Cmd::kStart, [this] { session_->Start(); })->setIcon(ToolIcon(ToolGlyph::kStart));
  AddAction(Cmd::kStop, [this] { session_->Stop(); })->setIcon(ToolIcon(ToolGlyph::kStop));
  AddAction(Cmd::kOnlineData, [this] { OnOnlineData(); });
  AddAction(Cmd::kStoredFiles, [this] { OnStoredFiles(); });
  AddAction(Cmd::kScreenCapture, [this] { OnScreenCapture(); });
  AddAction(Cmd::kFirmware, [this] { OnFirmware(); });
  AddAction(Cmd::kModelSelect, [this] { OnModelSelect(); });
  AddAction(Cmd::kEnvironment, [this] { OnEnvironment(); });
  AddAction(Cmd::kInstrumentSettings, [this] { OnInstrumentSettings(); });
  AddAction(Cmd::kAbout, [this] { OnAbout(); })->setIcon(ToolIcon(ToolGlyph::kAbout));
  // The copy shortcut fires only while focus is in the view or its children, so other widgets can
  // keep their own copy behaviour.
  Action(Cmd::kCopy)->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  view_->addAction(Action(Cmd::kCopy));
}

void CMainFrame::CreateMenus() {
  QMenu* file = menuBar()->addMenu("ファイル(&F)");
  file->addAction(Action(Cmd::kNew));
  file->addAction(Action(Cmd::kOpen));
  file->addAction(Action(Cmd::kSave));
  file->addAction(Action(Cmd::kSaveAs));
  file->addSeparator();
  file->addAction(Action(Cmd::kPrint));
  file->addAction(Action(Cmd::kPrintPreview));
  file->addAction(Action(Cmd::kPrintSetup));
  file->addSeparator();
  file->addAction(Action(Cmd::kExport));
  file->addSeparator();
  recentMenu_ = file->addMenu("最近使ったファイル");
  file->addSeparator();
  file->addAction(Action(Cmd::kExit));

  QMenu* edit = menuBar()->addMenu("編集(&E)");
  edit->addAction(Action(Cmd::kCopy));
  edit->addSeparator();
  edit->addAction(Action(Cmd::kSearch));
  edit->addAction(Action(Cmd::kFindNext));
  edit->addAction(Action(Cmd::kFindPrevious));

  QMenu* display = menuBar()->addMenu("表示(&V)");
  display->addAction(Action(Cmd::kHexView));
  display->addAction(Action(Cmd::kControlLines));
  display->addAction(Action(Cmd::kLineStyleLine));
  display->addAction(Action(Cmd::kLineStyleFilled));
  display->addSeparator();
  display->addAction(Action(Cmd::kDevicePane));
  // The pane's own toggle action is not in actions_, so UpdateCommandUi never enables, disables or
  // checks it.
  display->addAction(messagePane_->toggleViewAction());
  display->addAction(Action(Cmd::kLogicView));

  QMenu* analyzer = menuBar()->addMenu("通信(&C)");
  analyzer->addAction(Action(Cmd::kConnect));
  analyzer->addAction(Action(Cmd::kDisconnect));
  analyzer->addSeparator();
  analyzer->addAction(Action(Cmd::kStart));
  analyzer->addAction(Action(Cmd::kStop));
  analyzer->addSeparator();
  analyzer->addAction(Action(Cmd::kOnlineData));
  analyzer->addAction(Action(Cmd::kStoredFiles));
  analyzer->addAction(Action(Cmd::kScreenCapture));
  analyzer->addAction(Action(Cmd::kFirmware));

  QMenu* setup = menuBar()->addMenu("設定(&S)");
  setup->addAction(Action(Cmd::kInstrumentSettings));
  setup->addAction(Action(Cmd::kModelSelect));
  setup->addAction(Action(Cmd::kEnvironment));

  QMenu* help = menuBar()->addMenu("ヘルプ(&H)");
  help->addAction(Action(Cmd::kAbout));

  // Every menu refreshes the command state as it opens, so its items reflect the state at that
  // moment.
  for (QMenu* menu : {file, edit, display, analyzer, setup, help})
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
}

void CMainFrame::CreateToolBar() {
  QToolBar* bar = addToolBar("標準");
  bar->setObjectName("StandardToolBar");
  bar->setIconSize(QSize(20, 20));
  bar->addAction(Action(Cmd::kNew));
  bar->addAction(Action(Cmd::kOpen));
  bar->addAction(Action(Cmd::kSave));
  bar->addSeparator();
  bar->addAction(Action(Cmd::kCopy));
  bar->addSeparator();
  bar->addAction(Action(Cmd::kConnect));
  bar->addAction(Action(Cmd::kDisconnect));
  bar->addAction(Action(Cmd::kStart));
  bar->addAction(Action(Cmd::kStop));
  bar->addSeparator();
  bar->addAction(Action(Cmd::kHexView));
  bar->addAction(Action(Cmd::kControlLines));
  bar->addSeparator();
  bar->addAction(Action(Cmd::kAbout));
}

// One State snapshot serves every action, the idle message and the recent-file menu, and the
// recent-file entries follow the connected flag.
void CMainFrame::UpdateCommandUi() {
  const app::FrameState s = State();
  session_->ShowBusy();
  statusBar_->SetIdleText(Q(app::IdleMessage(s)));
  for (auto& [cmd, action] : actions_) {
    action->setEnabled(app::CommandEnabled(cmd, s));
    if (action->isCheckable()) action->setChecked(app::CommandChecked(cmd, s));
  }
  recent_->Update(s.connected);
}

void CMainFrame::UpdateTitle() { setWindowTitle(Q(doc_.Title()) + " - Lumarest"); }

void CMainFrame::SwitchView(bool toData) {
  const bool showLogic = !toData && !logicShown_;
  if (showLogic == logicShown_) return;
  // The worked cases: toData true while the logic view is shown gives showLogic false and a switch
  // to the data view. toData true while the data view is shown returns early at the check above.
  QWidget* target = showLogic ? static_cast<QWidget*>(logicView_) : view_;
  // setCentralWidget deletes any widget already central, so the current one is taken out first. It
  // is re-parented to the frame and hidden, which keeps it alive for the next switch.
  QWidget* current = takeCentralWidget();
  current->setParent(this);
  current->hide();
  setCentralWidget(target);
  target->show();
  target->setFocus();
  logicShown_ = showLogic;
  // The logic view reloads only when it becomes visible, besides the reload AfterNewCapture does.
  if (showLogic) logicView_->Reload();
  UpdateCommandUi();
}

void CMainFrame::AfterNewCapture() {
  // A new capture is shown in the data view; the logic view takes its samples.
  SwitchView(true);
  logicView_->Reload();
  view_->OnUpdate(Hint::kRelayout);
  if (Connected())
    ShowConnectedPanes();
  else
    ShowDisconnectedPanes();
  UpdateTitle();
  UpdateCommandUi();
}

void CMainFrame::ShowDockPanes() {
  // The remembered choice is used, not the pane's current visibility, which may be false while the
  // window is minimized.
  devicePane_->setVisible(devicePaneVisible_);
  txPane_->setVisible(doc_.captureInfo.settings.operatingMode == 2);
}

void CMainFrame::RefreshSettingsPanes() { statusBar_->UpdateSettingsPanes(Connected()); }

void CMainFrame::RebuildDevicePane() { devicePane_->Rebuild(doc_.captureInfo); }

void CMainFrame::RefreshDevicePane() { devicePane_->Refresh(); }

void CMainFrame::ShowDisconnectedPanes() { statusBar_->UpdateSettingsPanes(false); }

void CMainFrame::ShowConnectedPanes() {
  statusBar_->UpdateSettingsPanes(true);
  statusBar_->UpdateLinePanes(true);
}

void CMainFrame::RefreshLinePanes() { statusBar_->UpdateLinePanes(false); }

// Without unsaved records this returns true without asking. Yes returns the save's result, No
// returns true, and Cancel or a closed box returns false.
bool CMainFrame::SaveModified() {
  if (!doc_.HasUnsavedRecords()) return true;
  switch (prompter_.Message(doc_.Title() + " への変更を保存しますか?", platform::kCaptionConfirm,
                            platform::Icon::Question, platform::Buttons::YesNoCancel)) {
    case platform::Answer::Yes:
      return SaveDocument();
    case platform::Answer::No:
      return true;
    default:
      return false;
  }
}

bool CMainFrame::SaveDocument() {
  // A capture that already has a path is saved there without a prompt. An untitled one gets a
  // chooser that suggests its title plus ".VKD".
  if (!doc_.PathName().empty()) return SaveTo(QString::fromStdString(doc_.PathName().string()));
  const QString file = chooseSaveFile(QString::fromStdString(doc_.Title()) + ".VKD");
  return !file.isEmpty() && SaveTo(file);
}

void CMainFrame::OnNew() {
  if (!SaveModified()) return;
  // The records go and the view counts the new capture's rows.
  view_->ReleaseRecords();
  doc_.OnNewDocument();
  AfterNewCapture();
}

bool CMainFrame::OpenFile(const QString& file) {
  // A connected window refuses every file, and so does a cancelled save prompt.
  if (Connected() || !SaveModified()) return false;
  // The records are replaced and the view counts the new capture's rows.
  view_->ReleaseRecords();
  capture::CaptureReadResult result = doc_.OpenCapture(file.toStdString());
  // A file that could not be opened or was refused changed nothing.
  if (!result.Accepted()) {
    UpdateCommandUi();
    return false;
  }
  // The file joins the recent list only when the document accepted it.
  recent_->Add(file);
  AfterNewCapture();
  return true;
}

void CMainFrame::OnOpen() {
  const QString file = chooseOpenFile();
  if (!file.isEmpty()) OpenFile(file);
}

bool CMainFrame::SaveTo(const QString& file) {
  // A failed save leaves the recent list and the title unchanged.
  if (!doc_.SaveCapture(file.toStdString())) return false;
  recent_->Add(file);
  UpdateTitle();
  return true;
}

void CMainFrame::OnSave() { SaveDocument(); }

void CMainFrame::OnSaveAs() {
  // Save As suggests the current path when there is one, and otherwise the title plus ".VKD".
  QString suggested = doc_.PathName().empty() ? QString::fromStdString(doc_.Title()) + ".VKD"
                                              : QString::fromStdString(doc_.PathName().string());
  const QString file = chooseSaveFile(suggested);
  if (!file.isEmpty()) SaveTo(file);
}

void CMainFrame::OnHexView() {
  bool& hexView = context_.options.hexView;
  // The flag is shared through the context, so the view core, the transmit pane and the status bar
  // panes are all updated here.
  hexView = !hexView;
  view_->Core().SetHexView(hexView);
  view_->viewport()->update();
  txPane_->RefreshTxView(doc_.settings, hexView);
  RefreshSettingsPanes();
}

void CMainFrame::OnControlLines() {
  context_.controlLineDisplay = !context_.controlLineDisplay;
  // With no data, only the flag changes, and the next layout picks it up.
  if (doc_.holdsData) view_->OnUpdate(Hint::kRelayout);
}

void CMainFrame::OnLineStyle(int style) {
  const bool changed = doc_.settings.lineDrawStyle != style;
  doc_.settings.lineDrawStyle = static_cast<uint16_t>(style);
  // The style is stored even when unchanged; for example, choosing 1 while it is already 1
  // triggers no relayout.
  if (changed && doc_.holdsData) view_->OnUpdate(Hint::kRelayout);
}

void CMainFrame::OnDevicePane() {
  devicePaneVisible_ = !devicePaneVisible_;
  devicePane_->setVisible(devicePaneVisible_);
}

void CMainFrame::OnConnect() {
  // The session is asked first, so the save prompt appears only when a connection could actually
  // start.
  if (!session_->CanConnect()) return;
  // Connecting starts an empty capture.
  if (!SaveModified()) return;
  session_->Connect();
}

void CMainFrame::OnOnlineData() {
  // The save prompt comes only after the session allows the transfer, and the data view is shown
  // before the transfer begins.
  if (!session_->CanReceiveOnlineData()) return;
  // The transfer replaces the capture.
  if (!SaveModified()) return;
  SwitchView(true);
  session_->ReceiveOnlineData();
}

void CMainFrame::OnStoredFiles() {
  // The unique_ptr owns the modal dialog. A null result means the session offered none, and
  // nothing is shown.
  std::unique_ptr<CMoniterReceive> dialog(session_->NewStoredFilesDialog());
  if (dialog) dialog->exec();
}

void CMainFrame::OnScreenCapture() {
  // Modeless, and gone when closed.
  CMoniterCapture* dialog = session_->NewScreenCaptureDialog();
  if (dialog == nullptr) return;
  // The dialog deletes itself on close, since the frame keeps no pointer to it.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
}

void CMainFrame::OnFirmware() {
  std::unique_ptr<CMoniterProgramUp> dialog(session_->NewFirmwareDialog());
  if (dialog) dialog->exec();
}

void CMainFrame::OnModelSelect() {
  CModelSelectDlg dialog(doc_.settings.model, prompter_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // Choosing the same model keeps the current settings; a different model resets them to that
  // model's defaults.
  if (dialog.ChosenModel() == doc_.settings.model) return;
  doc_.settings.ResetToDefaults(dialog.ChosenModel());
}

void CMainFrame::OnInstrumentSettings() {
  // A factory for the dialog's data editors. Each carries the chosen model, the shared glyphs, the
  // hex flag and the CRC type in effect.
  const auto editorsFor = [this](int32_t model) {
    return DataInputEditors(prompter_, model, {context_.glyphs, context_.options.hexView},
                            context_.options.crcType);
  };
  // A false return leaves the capture, the panes and the view untouched.
  if (!RunInstrumentSettings(this, doc_, session_->Link(), session_->Worker(), Connected(),
                             prompter_, context_, editorsFor))
    return;
  // The capture's settings snapshot may change: its readers stop.
  view_->ReleaseRecords();
  doc_.SettingsEdited();
  RefreshSettingsPanes();
  txPane_->RefreshTxView(doc_.settings, context_.options.hexView);
  view_->OnUpdate(Hint::kRelayout);
  ShowDockPanes();
  UpdateCommandUi();
}

void CMainFrame::OnEnvironment() {
  CConfigDlg dialog(context_.options, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The whole option set is replaced by the dialog's values, not merged with the old ones.
  context_.options = dialog.Values();
  // Kept at once: the library chosen here is the one the next connect loads.
  app::WriteProgramOptions(store_, context_.options);
  // The session is told about the library choice only after the options are stored.
  session_->HandLibraryChoice();
}

void CMainFrame::OnAbout() {
  CAboutDlg dialog(this);
  dialog.exec();
}

void CMainFrame::OnToggleLine(int entry) {
  // The document's line state changes first, then it is sent to the instrument, and then the line
  // panes are redrawn from it.
  doc_.lineState.Toggle(entry);
  session_->SendOutputLines();
  RefreshLinePanes();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // Closing is refused while measuring; otherwise the records that are in no
  // file may be saved, and the instrument leaves remote mode on the link
  // worker, the window closing after it. A job still running is cancelled
  // when it can be, and the close follows it.
  if (!closeReady_) {
    // The checks run in order: a running job (cancelled, with the close retried when idle), the
    // session's refusal, the save prompt, then a disconnect that calls close() again once it ends.
    if (session_->JobRunning()) {
      session_->CancelLinkJob();
      closeWhenIdle_ = true;
      event->ignore();
      return;
    }
    if (session_->RefusesClose()) {
      event->ignore();
      return;
    }
    if (!SaveModified()) {
      event->ignore();
      return;
    }
    if (Connected()) {
      event->ignore();
      session_->DisconnectThen([this] {
        // closeReady_ makes the repeated close skip every check; the flag is cleared again just
        // below.
        closeReady_ = true;
        close();
      });
      return;
    }
  }
  closeReady_ = false;
  // The view's timer is stopped before the window accepts the close.
  view_->StopTimer();
  event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  // While connected the window takes no dropped files.
  if (!Connected() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  if (Connected()) return;
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only the first URL is used, and only when it is a local file; other drops are ignored.
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  OpenFile(urls.first().toLocalFile());
}

}  // namespace lmr::ui
