// The screen-capture dialog's work without its window: the instrument sends
// its display as "CP" pixel lines, each acknowledged, until "CE" or a full
// picture, within a 4000 ms budget per line; "ESC" cancels.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "link/CAnalyzerLink.h"
#include "link/ScreenPicture.h"

namespace lmr::link {

inline constexpr uint32_t kScreenBudgetMs = 4000;
inline constexpr std::size_t kScreenLineBuffer = 10000;

class CScreenCapture {
 public:
  enum class Result { Complete, NoDevice, TimedOut, Cancelled };

  // The dialog owns its own link.
  explicit CScreenCapture(CAnalyzerLink& link) : link_(link) {}

  // Buttons "キャプチャ ベース" (scroll false) and "キャプチャ スクロール".
  // NoDevice: the connection message was shown and the dialog closes.
  Result CaptureScreen(bool scroll);
  // "戻る" while a capture runs.
  void RequestCancel() { cancelRequested_ = true; }
  bool Busy() const { return busy_; }

  const ScreenPicture& Picture() const { return picture_; }
  // The status text shown under the picture.
  std::function<void(const std::string&)> onStatus;

 private:
  void Status(const char* text) {
    if (onStatus) onStatus(text);
  }
  void SendPlainText(const char* body);

  CAnalyzerLink& link_;
  ScreenPicture picture_;
  // Set and asked from the dialog's window thread while the capture runs on
  // the link worker.
  std::atomic<bool> busy_{false};
  std::atomic<bool> cancelRequested_{false};
};

}  // namespace lmr::link
