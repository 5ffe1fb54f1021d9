// Work from the link worker, queued into the window thread's event loop.
#include "ui/QtWindowThread.h"

#include <QCoreApplication>
#include <memory>

namespace lmr::ui {

bool QtWindowThread::IsWindowThread() const { return queue_.OnWindowThread(); }

bool QtWindowThread::Call(const std::function<void()>& work) {
  if (IsWindowThread()) {
    work();
    return true;
  }
  auto ran = std::make_shared<bool>(false);
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
  }
  // The queued call and Close() both run on the window thread, so once the
  // caller has given up the call finds closed_ set and leaves `work` alone.
  queue_.Post([this, ran, &work] {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
    }
    ++callsRunning_;
    work();
    --callsRunning_;
    std::lock_guard lock(mutex_);
    *ran = true;
    done_.notify_all();
  });
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return *ran || closed_; });
  return *ran;
}

void QtWindowThread::Post(std::function<void()> work) { queue_.Post(std::move(work)); }

bool QtWindowThread::WaitUntil(const std::function<bool()>& done) {
  // The worker's handed-over steps are events of this loop; the user's input
  // waits until the worker is done.
  while (!done()) {
    if (callsRunning_ > 0) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                    QEventLoop::ExcludeUserInputEvents);
  }
  return true;
}

// An empty step: its run makes the waiting loop look again.
void QtWindowThread::Wake() {
  queue_.Post([] {});
}

void QtWindowThread::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  done_.notify_all();
}

}  // namespace lmr::ui
