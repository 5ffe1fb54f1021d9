// Screen capture over the link.
#include "link/ScreenCapture.h"

#include "link/StoredFiles.h"

namespace lmr::link {

void CScreenCapture::SendPlainText(const char* body) { link_.WriteText(PlainCommand(body)); }

CScreenCapture::Result CScreenCapture::CaptureScreen(bool scroll) {
  auto& prompter = link_.Prompter();
  busy_ = true;
  cancelRequested_ = false;
  struct End {
    CScreenCapture& c;
    ~End() {
      c.busy_ = false;
      c.link_.SetReadMode(kReadFixed);
      c.link_.Close();
    }
  };
  prompter.Pump();
  if (!link_.Open()) {
    busy_ = false;
    link_.ReportOpenFailure();
    return Result::NoDevice;
  }
  End end{*this};
  Status("キャプチャ中はアナライザーを操作しないでください");
  prompter.Pump();
  link_.SetReadMode(kReadQueued);
  link_.EmptyRing();
  picture_.count = 0;
  Status("キャプチャ中");
  SendPlainText(scroll ? "CQ" : "CP");
  uint32_t start = link_.Clock().NowMs();
  std::string line;
  bool overlong = false;  // a line longer than the buffer is dropped whole
  bool stuck = false;     // an unrecognised line blocks every later one
  // A picture filled by count is whole, but the instrument still sends its
  // "CE": it is taken and answered here, so that it neither waits for the
  // answer nor lands in the next capture. It comes at once or not at all.
  bool filled = false;
  uint32_t filledAt = 0;
  for (;;) {
    prompter.Pump();
    if (cancelRequested_ && !filled) {
      cancelRequested_ = false;
      SendPlainText("ESC");
      // The instrument may already be sending its next line; the next
      // capture must not begin its picture with it.
      DrainLateReplies(link_);
      Status(kMsgCancelled);
      prompter.Message(kMsgCancelled, platform::kCaptionConfirm, platform::Icon::Warning);
      return Result::Cancelled;
    }
    uint8_t b;
    bool ended = false;
    while (!ended && link_.Ring().Pop(b)) {
      if (stuck) continue;
      if (b != '\n') {
        if (line.size() < kScreenLineBuffer)
          line += static_cast<char>(b);
        else
          overlong = true;
        continue;
      }
      if (overlong) {
        overlong = false;
        line.clear();
        continue;
      }
      if (line.rfind("CP", 0) == 0) {
        if (!filled) AppendPixelLine(line, picture_);
        SendPlainText("ACK");
        start = link_.Clock().NowMs();
        if (picture_.Complete()) filled = true;
        if (filled) filledAt = start;
        line.clear();
      } else if (line.rfind("CE", 0) == 0) {
        SendPlainText("ACK");
        ended = true;
      } else {
        stuck = true;
      }
    }
    if (ended || (filled && ElapsedSince(filledAt, link_.Clock().NowMs()) > kLateReplyQuietMs)) {
      Status(kMsgDone);
      return Result::Complete;
    }
    if (ElapsedSince(start, link_.Clock().NowMs()) > kScreenBudgetMs) {
      // A line that comes only just after the budget belongs to this capture.
      DrainLateReplies(link_);
      Status(kMsgCancelled);
      prompter.Message(kMsgTimeout, platform::kCaptionConfirm, platform::Icon::Warning);
      return Result::TimedOut;
    }
    link_.Clock().SleepMs(1);
  }
}

}  // namespace lmr::link
