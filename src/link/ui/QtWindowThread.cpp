// Work from the link worker, queued into the window thread's event loop.
#include "link/ui/QtWindowThread.h"

#include <QThread>
#include <memory>

namespace lmr::ui {

bool QtWindowThread::IsWindowThread() const { return QThread::currentThread() == thread(); }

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
  QMetaObject::invokeMethod(
      this,
      [this, ran, &work] {
        {
          std::lock_guard lock(mutex_);
          if (closed_) return;
        }
        work();
        std::lock_guard lock(mutex_);
        *ran = true;
        done_.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return *ran || closed_; });
  return *ran;
}

void QtWindowThread::Post(std::function<void()> work) {
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void QtWindowThread::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  done_.notify_all();
}

}  // namespace lmr::ui
