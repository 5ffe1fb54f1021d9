// The main window's commands: identifiers, menu texts, shortcuts and the rules
// that enable and check them, kept free of any window so they can be tested.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lmr::app {

enum class Cmd : int {
  kNew = 57600,
  kOpen = 57601,
  kSave = 57603,
  kSaveAs = 57604,
  kPrintSetup = 57606,
  kPrint = 57607,
  kPrintPreview = 57609,
  kRecentFile = 57616,
  kCopy = 57634,
  kAbout = 57664,
  kExit = 57665,
  kExport = 32771,
  kSearch = 32772,
  kFindNext = 32773,
  kFindPrevious = 32774,
  kScreenCapture = 32775,
  kHexView = 32776,
  kControlLines = 32777,
  kLineStyleLine = 32778,
  kLineStyleFilled = 32779,
  kInstrumentSettings = 32781,
  kFirmware = 32782,
  kConnect = 32792,
  kDisconnect = 32793,
  kStart = 32794,
  kStop = 32795,
  kStoredFiles = 32797,
  kOnlineData = 32799,
  kEnvironment = 32809,
  kDevicePane = 32839,
  kModelSelect = 32843,
  kLogicView = 32844,
  kToggleRs = 208,
  kToggleEr = 209,
};

// What the enable rules look at.
struct FrameState {
  bool measuring = false;     // run state 10
  bool connected = false;     // remote mode
  bool holdsData = false;     // the document's data flag
  int64_t recordCount = 0;    // records in the store
  bool hasSelection = false;  // a data view selection exists
  // The current capture's settings snapshot.
  uint16_t lineCorrelation = 0;
  bool captureHasLogic = false;  // bit 0 of the capture flags
  uint8_t laEnabled = 0;
  int32_t captureModel = 0;
  // Display flags.
  bool hexView = false;
  bool controlLineDisplay = false;
  int lineDrawStyle = 0;
  bool devicePaneVisible = false;
  bool logicViewShown = false;
  // The link worker runs or waits for a job, or a start or stop is pending:
  // nothing else may talk to the instrument or replace the capture meanwhile.
  bool linkBusy = false;
};

// The menu text of a command, exactly as the program shows it, with the
// keyboard shortcut after a tab where it has one.
struct CommandText {
  std::string text;      // the label (mnemonic with '&')
  std::string shortcut;  // e.g. "Ctrl+O", empty for none
};
std::optional<CommandText> TextOf(Cmd cmd);

// The hint the status bar shows while the command's menu item is highlighted;
// empty for commands without one.
std::string HintOf(Cmd cmd);
// The status bar's first pane when no hint is shown: the connection state and
// the records held while connected, else "レディ".
std::string IdleMessage(const FrameState& s);

bool CommandEnabled(Cmd cmd, const FrameState& s);
// Whether the command's menu item carries a check mark.
bool CommandChecked(Cmd cmd, const FrameState& s);

// Whether the command waits for the data view's row count before it runs:
// it needs every row, or changes on the window thread what the count reads.
// Commands that replace the capture stop the count instead, and the others
// (disconnect, stop, the line toggles…) do not wait for it.
bool JoinsRowCount(Cmd cmd);

// "ロジアナ表示" may be used for this capture.
bool LogicViewAllowed(const FrameState& s);

}  // namespace lmr::app
