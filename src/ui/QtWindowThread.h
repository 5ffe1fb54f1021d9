// The window thread for the link worker: work handed over from the worker
// runs in the event loop of the thread that made this object.
#pragma once

#include <condition_variable>
#include <mutex>

#include "link/LinkWorker.h"
#include "ui/WindowQueue.h"

namespace lmr::ui {

class QtWindowThread final : public link::WindowThread {
 public:
  QtWindowThread() = default;
  bool Call(const std::function<void()>& work) override;
  void Post(std::function<void()> work) override;
  bool IsWindowThread() const override;
  void Close() override;
  bool WaitUntil(const std::function<bool()>& done) override;
  void Wake() override;

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool closed_ = false;
  // Calls of the worker running on the window thread now (window thread only).
  int callsRunning_ = 0;
  // Last: it goes first, and with it whatever is still queued.
  WindowQueue queue_;
};

}  // namespace lmr::ui
