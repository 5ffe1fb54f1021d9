// A progress display for work on a link worker: each call is handed to the
// window thread, where it moves a progress bar (nothing once the bar is gone).
#pragma once

#include <QPointer>
#include <QProgressBar>

#include "platform/Progress.h"

namespace lmr::ui {

class WindowProgress final : public platform::Progress {
 public:
  explicit WindowProgress(QProgressBar* bar) : bar_(bar) {}
  void SetRange(int low, int high) override;
  void SetPosition(int pos) override;
  void SetText(const std::string& text) override;
  void Show(bool visible) override;

 private:
  template <typename F>
  void Post(F&& change);
  QPointer<QProgressBar> bar_;
};

}  // namespace lmr::ui
