// The online-data transfer and its command.
#include "link/Reception.h"

#include "platform/Archive.h"

namespace lmr::link {

void SendPlain(CAnalyzerLink& link, CommandSet& set, std::string_view body, uint32_t timeoutMs) {
  // The frame state is cleared before the write so that the reply to this command is framed from
  // its first byte.
  link.ResetFrame();
  link.WriteText(PlainCommand(body));
  // The timeout is counted from the moment the command was written.
  set.replyStart = link.Clock().NowMs();
  set.replyTimeout = timeoutMs;
}

void ReceptionProgress::Show(int percent) {
  // shown_ starts at -2, so the first call acts even for -1. An out-of-range value is still
  // remembered, and repeating it changes nothing.
  if (percent == shown_) return;
  shown_ = percent;
  if (percent == -1) {
    pane_.Show(false);
  } else if (percent >= 0 && percent <= 100) {
    pane_.Show(true);
    pane_.SetRange(0, 100);
    pane_.SetPosition(percent);
  }
}

void ReceptionProgress::Remove() {
  pane_.Show(false);
  // Setting shown_ to -1 makes a later Show(-1) a no-op, while Show(0) shows the bar again.
  shown_ = -1;
}

bool ReceiveOnlineData(CAnalyzerLink& link, Owner owner, int32_t model, capture::CaptureInfo& info,
                       platform::Progress& statusBar, int fillPercent, BlockDecoder& decoder) {
  platform::Prompter& prompter = link.Prompter();
  platform::BusyScope busy(prompter);
  CommandSet& set = link.CommandsFor(model);
  prompter.Pump();
  if (!set.EnsureOpen(owner)) {
    set.ReportFailure();
    return false;
  }
  prompter.Pump();
  set.PollReply();  // moves stale bytes out of the ring
  ReceptionProgress progress(statusBar);
  // Counts consecutive failures only; every well-decoded block resets it to 0.
  int attempts = 0;
  SendPlain(link, set, "BA");
  for (;;) {
    prompter.Pump();
    if (link.Cancelled()) {
      // What was received stays; the block on its way is not taken for the
      // next conversation's reply.
      DrainLateReplies(link);
      return false;
    }
    ReplyCode code = set.PollReply();
    bool failed = false;
    switch (code) {
      case kReplyBd:
        // A block that does not decode counts as a failure and is asked for again with "BR", not
        // "BB".
        if (DecodeDataBlock(model, info, false, link.Frame(), link.framePosition, decoder)) {
          attempts = 0;
          if (info.last != 0)
            progress.Show(ReceptionPercent(model, info.wideRecords, fillPercent, info.last));
          SendPlain(link, set, "BB");
        } else {
          failed = true;
        }
        break;
      case kReplyPsr:
      case kReplyPss:
      case kReplyBl:
        return true;  // the instrument has no more data
      case kReplyNak:
      case kReplyUnusable:
      case kReplyTimeout:
        failed = true;
        break;
      // Any other code, such as no complete reply yet, just keeps polling.
      default:
        break;
    }
    if (!failed) continue;
    // With three retries allowed, the fourth consecutive failure gives up: attempts 1, 2 and 3
    // each send "BR", and 4 ends the transfer.
    if (++attempts > 3) {
      // The block asked for last may still be on its way: whatever comes
      // next must not take it for its own first reply.
      DrainLateReplies(link);
      set.ReportFailure();
      return false;
    }
    SendPlain(link, set, "BR");  // the same block again
  }
}

OnlineCapture ReceiveOnlineCapture(CAnalyzerLink& link, const settings::MeasurementSettings& live,
                                   platform::Progress& statusBar, BlockDecoder& decoder) {
  struct TransferScope {
    CAnalyzerLink& l;
    // The flag is set for the whole call and cleared on every return path by the destructor.
    explicit TransferScope(CAnalyzerLink& x) : l(x) { l.transferFlag = 1; }
    ~TransferScope() { l.transferFlag = 0; }
  } transfer(link);
  OnlineCapture out;
  // With remoteMode not 1, `out.info` stays null, so the caller leaves the document alone.
  if (link.remoteMode != 1) return out;
  const int32_t model = link.modelCode;
  CommandSet& set = link.CommandsFor(model);
  platform::Prompter& prompter = link.Prompter();
  int32_t fill = set.ReadBlockCount(Owner::Window);
  // A negative count returns with no message from here; only zero shows kMsgNoData.
  if (fill < 0) return out;
  if (fill == 0) {
    prompter.Message(kMsgNoData, kCaptionMessage, platform::Icon::Information);
    return out;
  }
  std::string format;
  if (!set.ReadFormatVersion(format)) return out;
  platform::BusyScope busy(prompter);
  // From here on the capture on screen is replaced, by an empty one when the
  // settings cannot be read.
  out.settings = live;
  out.info = std::make_unique<capture::CaptureInfo>();
  capture::CaptureInfo& info = *out.info;
  capture::TakeOverSettings(info, live);
  info.headerVersion = static_cast<int>(platform::VersionNumber(format));
  // This return comes before the queued read mode is set, so the fixed mode needs no restoring on
  // it.
  if (!set.ReadSettings(Owner::Window, model, out.settings, nullptr, false)) return out;
  link.SetReadMode(kReadQueued);
  capture::TakeOverSettings(info, out.settings);
  // The block count read above is passed on as fillPercent.
  out.complete = ReceiveOnlineData(link, Owner::Window, model, info, statusBar, fill, decoder);
  // A temporary removes the bar even when it was never shown.
  ReceptionProgress(statusBar).Remove();
  if (info.settings.laEnabled == 0xFF) {
    info.captureFlags |= 1;
    // Logic samples are read only for models other than the QM-10A, and only when laEnabled is
    // 0xFF.
    if (model != settings::kModel10A) link.Framed().ReadLogicSamples(Owner::Window, info.logic);
  } else {
    info.captureFlags &= static_cast<uint8_t>(~1u);
  }
  link.SetReadMode(kReadFixed);
  return out;
}

bool ReceiveOnlineDataCommand(CAnalyzerLink& link, capture::CLumarestDoc& doc,
                              platform::Progress& statusBar, ReceptionView& view,
                              BlockDecoder& decoder) {
  OnlineCapture received = ReceiveOnlineCapture(link, doc.settings, statusBar, decoder);
  // A null capture means the document is untouched. A partial capture is still adopted, and the
  // false `complete` is returned.
  if (!received.info) return false;
  doc.AdoptCapture(*received.info, received.settings);
  view.Relayout();
  view.RefreshPanes();
  view.Invalidate();
  view.ReloadLogic();
  return received.complete;
}

}  // namespace lmr::link
