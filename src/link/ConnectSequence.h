// The two user-level sequences built from the commands: connecting to the
// instrument ("接続") and disconnecting from it ("切断").
#pragma once

#include "capture/Document.h"
#include "link/CAnalyzerLink.h"

namespace lmr::link {

inline constexpr const char* kMsgSwitchToStartScreen = "機器を電源起動画面に切り替えてください";
inline constexpr const char* kMsgCannotDisconnectWhileRunning = "開始中は切断できません";
inline constexpr const char* kMsgCannotCloseWhileRunning = "開始中は終了できません";

struct ConnectResult {
  // False when the link was already in remote mode and nothing was done.
  bool ran = false;
  // Remote mode entered, the start-up screen confirmed and the run state,
  // version and settings exchanged. A step that failed after remote mode was
  // entered leaves it again (where the line still answers) and changes
  // nothing in the document.
  bool connected = false;
  // The user cancelled; remote mode was left again.
  bool cancelled = false;
  // The instrument ended any measurement: the document holds data now.
  bool stopped = false;
  bool versionRead = false;
  int32_t firmwareVersion = 0;  // as reported, when versionRead
  int32_t model = 0;
  bool settingsRead = false;
  // The instrument's settings, when settingsRead (read into a copy of the
  // document's settings, which the window may be showing meanwhile).
  settings::MeasurementSettings settings;
  // The document started a new, empty capture: the view must lay itself out
  // again and the panes and status bar must be refreshed.
  bool newCapture = false;
};

// Enters remote mode, checks the start-up screen, ends any measurement, reads
// the firmware version and model (which selects the dialect) and the
// instrument's settings into the document, and starts an empty capture. The
// window then stops accepting dropped files and redraws its line panes.
ConnectResult Connect(capture::CLumarestDoc& doc, CAnalyzerLink& link);

// Connect in two halves for the link worker: every exchange, with the
// settings read into `settings` (a copy of the document's), on the worker;
// then what the result changes in the document, on the window thread. A
// cancelled connect (CAnalyzerLink::Cancelled) leaves remote mode again.
ConnectResult ConnectExchanges(CAnalyzerLink& link, const settings::MeasurementSettings& settings);
void ApplyConnect(capture::CLumarestDoc& doc, const ConnectResult& result);

enum class DisconnectResult {
  Refused,       // a measurement runs; the message was shown
  Disconnected,  // remote mode left and the link closed (or it was not in remote mode)
};

// Leaves remote mode and closes the link. `closingWindow` selects the refusal
// message shown while a measurement runs. The window then accepts dropped
// files again, enables its vertical scroll bar and redraws its line panes.
DisconnectResult Disconnect(CAnalyzerLink& link, bool closingWindow = false);

}  // namespace lmr::link
