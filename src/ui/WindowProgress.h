// The progress display of work on another thread (the link worker, a
// dialog's worker): each call is handed to the window thread, where it moves
// a progress bar; changes that arrive after the bar has gone are dropped.
//
// One rule for every bar: a position outside the range shows the nearest
// end, and a text is shown before the percentage ("書込中 40%"); an empty
// text hides the bar's text.
#pragma once

#include <QPointer>
#include <QProgressBar>

#include "platform/Progress.h"
#include "ui/WindowQueue.h"

namespace lmr::ui {

class WindowProgress final : public platform::Progress {
 public:
  // On the window thread.
  explicit WindowProgress(QProgressBar* bar) : bar_(bar) {}
  // Any thread.
  void SetRange(int low, int high) override;
  void SetPosition(int pos) override;
  void SetText(const std::string& text) override;
  void Show(bool visible) override;

 private:
  void Post(std::function<void(QProgressBar&)> change);
  QPointer<QProgressBar> bar_;
  WindowQueue queue_;
};

}  // namespace lmr::ui
