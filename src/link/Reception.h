// The online-data transfer: the instrument's capture memory copied block by
// block into the document's capture store, with its settings.
#pragma once

#include <cstdint>
#include <memory>

#include "capture/CaptureStore.h"
#include "capture/Document.h"
#include "link/CAnalyzerLink.h"
#include "link/DataBlock.h"
#include "platform/Progress.h"

namespace lmr::link {

inline constexpr const char* kMsgNoData = "データがありません";
inline constexpr const char* kCaptionMessage = "メッセージ";

// What the data view does around a transfer (the desktop's view implements it).
class ReceptionView {
 public:
  virtual ~ReceptionView() = default;
  // Lays the view out for the capture's protocol and redraws it.
  virtual void Relayout() = 0;
  // Refreshes the main frame's panes.
  virtual void RefreshPanes() = 0;
  // Repaints the view.
  virtual void Invalidate() = 0;
  // The logic-analyzer view reloads its samples.
  virtual void ReloadLogic() = 0;
};

// Shows a reception percentage in status-bar pane 1: -1 removes the bar, 0 to
// 100 shows it at that value, anything else changes nothing. Remembers the
// value shown last so the display is touched only on a change.
class ReceptionProgress {
 public:
  explicit ReceptionProgress(platform::Progress& pane) : pane_(pane) {}
  void Show(int percent);
  void Remove();

 private:
  platform::Progress& pane_;
  int shown_ = -2;
};

// The block transfer ("BA", then "BB" until the instrument has no more data;
// "BR" asks for a damaged block again). False after the failure message.
bool ReceiveOnlineData(CAnalyzerLink& link, Owner owner, int32_t model, capture::CaptureInfo& info,
                       platform::Progress& statusBar, int fillPercent, BlockDecoder& decoder);

// What an online receive brought: a capture of its own and the instrument's
// settings, filled away from the document, which takes them over whole
// (CLumarestDoc::AdoptCapture) on the thread that owns it.
struct OnlineCapture {
  // Null while the instrument had nothing to send or its format could not be
  // read: the document stays as it was. Otherwise the new capture, with
  // whatever arrived before a failure or a cancel.
  std::unique_ptr<capture::CaptureInfo> info;
  settings::MeasurementSettings settings;
  bool complete = false;  // every record arrived
};

// The "オンラインデータ受信" exchanges: block count, format version, the
// instrument's settings (read into a copy of `live`), the transfer and the
// logic-analyzer samples, all into the returned capture. The transfer flag is
// set while it runs. Touches no document, so it may run on a worker while the
// window reads the capture on screen.
OnlineCapture ReceiveOnlineCapture(CAnalyzerLink& link, const settings::MeasurementSettings& live,
                                   platform::Progress& statusBar, BlockDecoder& decoder);

// The whole command on the document, on its owner's thread: the receive,
// then the document takes the new capture over and the view is laid out for
// it. Returns whether records were received completely.
bool ReceiveOnlineDataCommand(CAnalyzerLink& link, capture::CLumarestDoc& doc,
                              platform::Progress& statusBar, ReceptionView& view,
                              BlockDecoder& decoder);

}  // namespace lmr::link

namespace lmr::link {

// Sends `body` followed by the terminator (plain form) as a fresh command:
// clears the frame position and length-header flags first, then starts the
// reply clock of `set` with `timeoutMs`.
void SendPlain(CAnalyzerLink& link, CommandSet& set, std::string_view body,
               uint32_t timeoutMs = kDefaultReplyTimeoutMs);

}  // namespace lmr::link
