// Work handed to the window thread through a locked queue.
#include "ui/WindowQueue.h"

#include <QObject>
#include <deque>
#include <mutex>

namespace lmr::ui {

// The window thread's side: the queue's lock guards everything here but
// `waker` (set and cleared on the window thread) and `running`.
struct WindowQueue::State {
  std::mutex mutex;
  std::deque<std::function<void()>> queue;
  bool closed = false;
  // A wake-up is on its way to the window thread and has not begun yet.
  bool wakePending = false;
  QObject* waker = nullptr;
  // Runs of the queue in progress on the window thread (nested loops inside
  // a run may start another).
  int running = 0;
};

namespace {

// The object Qt's event loop wakes by name; it carries nothing across.
class Waker final : public QObject {
  Q_OBJECT
 public:
  explicit Waker(std::shared_ptr<WindowQueue::State> state) : state_(std::move(state)) {}

  Q_INVOKABLE void RunQueued() {
    // Work may end the queue (and this object) while it runs: only the
    // state, held here, is touched after it.
    const std::shared_ptr<WindowQueue::State> state = state_;
    {
      std::lock_guard lock(state->mutex);
      state->wakePending = false;
    }
    ++state->running;
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(state->mutex);
        if (state->closed || state->queue.empty()) break;
        work = std::move(state->queue.front());
        state->queue.pop_front();
      }
      work();
    }
    --state->running;
  }

 private:
  std::shared_ptr<WindowQueue::State> state_;
};

void PostTo(WindowQueue::State& state, std::function<void()> work) {
  std::unique_lock lock(state.mutex);
  if (state.closed) {
    lock.unlock();
    return;
  }
  state.queue.push_back(std::move(work));
  if (state.wakePending) return;
  state.wakePending = true;
  // Under the lock: the window thread deletes the waker only after closing
  // the queue under the same lock.
  QMetaObject::invokeMethod(state.waker, "RunQueued", Qt::QueuedConnection);
}

}  // namespace

WindowQueue::WindowQueue()
    : state_(std::make_shared<State>()), windowThread_(std::this_thread::get_id()) {
  state_->waker = new Waker(state_);
}

WindowQueue::~WindowQueue() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    dropped.swap(state_->queue);
  }
  QObject* waker = state_->waker;
  state_->waker = nullptr;
  // A waker whose run is on the stack (the work ending this queue runs in
  // it), or that lives on another thread than the caller's, goes once its
  // event loop is back; a run still to come stops at the closed queue.
  if (!OnWindowThread() || state_->running > 0)
    waker->deleteLater();
  else
    delete waker;
}

void WindowQueue::Post(std::function<void()> work) { PostTo(*state_, std::move(work)); }

WindowQueue::Poster WindowQueue::MakePoster() const {
  return [state = state_](std::function<void()> work) { PostTo(*state, std::move(work)); };
}

}  // namespace lmr::ui

#include "WindowQueue.moc"
