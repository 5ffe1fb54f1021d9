// Connecting to and disconnecting from the instrument.
#include "link/ConnectSequence.h"

namespace lmr::link {

using platform::Icon;

ConnectResult Connect(capture::CLumarestDoc& doc, CAnalyzerLink& link) {
  ConnectResult result;
  if (link.remoteMode == 1) return result;
  result.ran = true;
  platform::Prompter& prompter = link.Prompter();
  link.SetReadMode(kReadQueued);
  link.ResetFrame();
  // The read mode returns to fixed reads however the sequence ends.
  struct ReadModeReset {
    CAnalyzerLink& link;
    ~ReadModeReset() { link.SetReadMode(kReadFixed); }
  } reset{link};

  if (!link.CommandsFor(g_modelCode).SetRemote(Owner::Window, true)) return result;
  // A screen that could not be read is not the start-up screen; the failure
  // message has already been shown.
  const bool screenRead = link.CommandsFor(g_modelCode).ReadScreenState(Owner::Window);
  if (!screenRead || link.screenState != 10) {
    link.CommandsFor(g_modelCode).SetRemote(Owner::Window, false);
    if (screenRead)
      prompter.Message(kMsgSwitchToStartScreen, platform::kCaptionError, Icon::Information);
    return result;
  }
  result.connected = true;

  platform::BusyScope busy(prompter);
  if (link.CommandsFor(g_modelCode).SetRunState(Owner::Window, kRunStopped)) {
    link.runState = kRunStopped;
    link.monitorState = kMonitorIdle;
    doc.holdsData = true;
  }
  int32_t version = 0;
  int32_t model = 0;
  if (link.CommandsFor(g_modelCode).ReadVersion(version, model)) {
    g_modelCode = model;
    result.versionRead = true;
    result.firmwareVersion = version;
    result.model = model;
  }
  if (link.CommandsFor(g_modelCode)
          .ReadSettings(Owner::Window, g_modelCode, doc.settings, nullptr, false)) {
    capture::TakeOverSettings(doc.captureInfo, doc.settings);
    result.settingsRead = true;
  }
  doc.OnNewDocument();
  // Automatic saving starts afresh from the first record.
  doc.captureInfo.autoSaveFrom = 0;
  result.newCapture = true;
  return result;
}

DisconnectResult Disconnect(CAnalyzerLink& link, bool closingWindow) {
  if (link.runState == kRunMeasuring) {
    if (closingWindow)
      link.Prompter().Message(kMsgCannotCloseWhileRunning, platform::kCaptionConfirm,
                              Icon::Information);
    else
      link.Prompter().Message(kMsgCannotDisconnectWhileRunning, platform::kCaptionError,
                              Icon::Information);
    return DisconnectResult::Refused;
  }
  if (link.remoteMode == 1) {
    link.SetReadMode(kReadQueued);
    link.monitorState = kMonitorDisconnected;
    link.CommandsFor(g_modelCode).SetRemote(Owner::Window, false);
    link.SetReadMode(kReadFixed);
  }
  return DisconnectResult::Disconnected;
}

}  // namespace lmr::link
