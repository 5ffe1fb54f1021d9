// Connecting to and disconnecting from the instrument.
#include "link/ConnectSequence.h"

namespace lmr::link {

using platform::Icon;

ConnectResult Connect(capture::CLumarestDoc& doc, CAnalyzerLink& link) {
  ConnectResult result = ConnectExchanges(link, doc.settings);
  ApplyConnect(doc, result);
  return result;
}

namespace {
// A cancel between the steps: remote mode, asked for already, is left again
// so the instrument is not left waiting for a program that gave up on it.
ConnectResult Abandon(CAnalyzerLink& link, ConnectResult result) {
  DrainLateReplies(link);
  link.SetCancelled(false);
  link.CommandsFor(link.modelCode).SetRemote(Owner::None, false);
  result.connected = false;
  result.cancelled = true;
  return result;
}

// A step after remote mode failed (its message has been shown): the
// instrument is asked to leave remote mode again, where the line still
// answers, and the window stays disconnected with its capture as it was.
ConnectResult Fail(CAnalyzerLink& link, ConnectResult result) {
  // Remote mode counts as left even when the line no longer answers.
  link.CommandsFor(link.modelCode).SetRemote(Owner::None, false);
  result.connected = false;
  result.stopped = false;
  result.newCapture = false;
  return result;
}
}  // namespace

ConnectResult ConnectExchanges(CAnalyzerLink& link, const settings::MeasurementSettings& settings) {
  ConnectResult result;
  if (link.remoteMode == 1) return result;
  result.ran = true;
  result.settings = settings;
  platform::Prompter& prompter = link.Prompter();
  link.SetReadMode(kReadQueued);
  link.ResetFrame();
  // The read mode returns to fixed reads however the sequence ends.
  struct ReadModeReset {
    CAnalyzerLink& link;
    ~ReadModeReset() { link.SetReadMode(kReadFixed); }
  } reset{link};

  const bool remote = link.CommandsFor(link.modelCode).SetRemote(Owner::Window, true);
  if (link.Cancelled()) return Abandon(link, result);
  if (!remote) return result;
  // A screen that could not be read is not the start-up screen; the failure
  // message has already been shown.
  const bool screenRead = link.CommandsFor(link.modelCode).ReadScreenState(Owner::Window);
  if (link.Cancelled()) return Abandon(link, result);
  if (!screenRead || link.screenState != 10) {
    // A screen that could not be read has told its failure already.
    link.CommandsFor(link.modelCode).SetRemote(screenRead ? Owner::Window : Owner::None, false);
    if (screenRead)
      prompter.Message(kMsgSwitchToStartScreen, platform::kCaptionError, Icon::Information);
    return result;
  }
  result.connected = true;

  // Each of the following steps must succeed: a window that counted as
  // connected after one failed would poll an instrument whose run state,
  // model or settings it does not know.
  platform::BusyScope busy(prompter);
  if (link.CommandsFor(link.modelCode).SetRunState(Owner::Window, kRunStopped)) {
    link.runState = kRunStopped;
    link.monitorState = kMonitorIdle;
    result.stopped = true;
  }
  if (link.Cancelled()) return Abandon(link, result);
  if (!result.stopped) return Fail(link, result);
  int32_t version = 0;
  int32_t model = 0;
  if (link.CommandsFor(link.modelCode).ReadVersion(version, model)) {
    link.modelCode = model;
    result.versionRead = true;
    result.firmwareVersion = version;
    result.model = model;
  }
  if (link.Cancelled()) return Abandon(link, result);
  if (!result.versionRead) {
    // The version read shows no message of its own.
    link.CommandsFor(link.modelCode).ReportFailure();
    return Fail(link, result);
  }
  if (link.CommandsFor(link.modelCode)
          .ReadSettings(Owner::Window, link.modelCode, result.settings, nullptr, false))
    result.settingsRead = true;
  if (link.Cancelled()) return Abandon(link, result);
  if (!result.settingsRead) return Fail(link, result);
  result.newCapture = true;
  return result;
}

void ApplyConnect(capture::CLumarestDoc& doc, const ConnectResult& result) {
  if (result.stopped) doc.holdsData = true;
  if (!result.newCapture) return;
  if (result.settingsRead) {
    doc.settings = result.settings;
    capture::TakeOverSettings(doc.captureInfo, doc.settings);
  }
  doc.OnNewDocument();
  // Automatic saving starts afresh from the first record.
  doc.captureInfo.autoSaveFrom = 0;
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
    link.CommandsFor(link.modelCode).SetRemote(Owner::Window, false);
    link.SetReadMode(kReadFixed);
  }
  return DisconnectResult::Disconnected;
}

}  // namespace lmr::link
