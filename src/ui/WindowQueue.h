// The one way work crosses from another thread to the window thread: any
// thread posts a function, the window thread runs the posted functions in
// the order they were posted.
//
// The queue's own mutex hands each function over, so whatever the posting
// thread wrote before posting is ordered before the window thread runs it,
// in a way the thread sanitizer sees. Qt only carries a wake-up by name (a
// queued call with nothing of ours in it); a queued lambda would carry its
// captures through Qt's internal locks, which the sanitizer cannot see.
#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace lmr::ui {

class WindowQueue {
 public:
  // Made on the window thread: the thread whose event loop runs the work.
  WindowQueue();
  // Drops the work still queued; what is posted later is dropped too. Any
  // thread (the last owner of a worker's progress display may be the worker).
  ~WindowQueue();
  WindowQueue(const WindowQueue&) = delete;
  WindowQueue& operator=(const WindowQueue&) = delete;

  // Any thread. Runs `work` on the window thread after everything posted
  // before it, from the window thread's event loop (also from a nested one,
  // such as a modal dialog's).
  void Post(std::function<void()> work);

  // A way to post that stays valid after this queue has gone: posts then go
  // nowhere. For threads that may outlive the receiver.
  using Poster = std::function<void(std::function<void()>)>;
  Poster MakePoster() const;

  // Any thread: whether the caller is the window thread.
  bool OnWindowThread() const { return std::this_thread::get_id() == windowThread_; }

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::thread::id windowThread_;
};

}  // namespace lmr::ui
