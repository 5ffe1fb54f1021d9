// A progress display: a status-bar pane or a dialog's bar.
#pragma once

#include <string>

namespace lmr::platform {

class Progress {
public:
  virtual ~Progress() = default;
  virtual void SetRange(int low, int high) = 0;
  virtual void SetPosition(int pos) = 0;
  // A short text beside the bar (may be ignored by displays without one).
  virtual void SetText(const std::string& text) { (void)text; }
  virtual void Show(bool visible) { (void)visible; }
};

// A display that shows nothing, for callers that need none.
class NullProgress final : public Progress {
public:
  void SetRange(int, int) override {}
  void SetPosition(int) override {}
};

}  // namespace lmr::platform
