// The link worker: the one thread that talks to the instrument. Every
// exchange (connect, start, stop, settings, online data, stored files, screen,
// firmware, the live polling) runs on it, one job after another, so the window
// thread never waits on the instrument; plus the seam through which the worker
// hands work and questions to the window thread.
//
// How a command puts its exchange on the worker (window thread):
//
//   worker.Submit({.name = "接続", .cancellable = true,
//                  .work = [&, copy] { result = link::ConnectExchanges(link, copy); },
//                  .done = [&] { link::ApplyConnect(doc, result); RefreshWindow(); }});
//
// - `work` runs on the worker thread with the link to itself. It must not
//   touch what the window reads (the document, widgets): it works on copies,
//   or hands such steps to the window thread with `window.Call(...)`, which
//   waits until the window thread has run them.
// - `done` runs afterwards on the window thread (also after a cancel); it
//   applies the results to the document and redraws.
// - Messages and questions from `work` go through the link's prompter as
//   before: a `WorkerPrompter` shows them on the window thread and the
//   worker waits for the answer. `Pump()` does nothing on the worker (the
//   window thread keeps running its own loop).
// - `Cancel()` (window thread) ends a cancellable job: the exchange in flight
//   and every later one of the job fail at once without a failure message
//   (`CAnalyzerLink::Cancelled()`), late replies are drained, and `done` runs.
//   A job can test `link.Cancelled()` between its steps to end early.
// - While no job waits, the idle tick (live monitoring) runs every 10 ms.
//   Jobs come first: a job queued while the tick runs starts right after it.
// - `Busy()` is true from `Submit` until `done` has run; `onBusyChanged`
//   (window thread) tells the window to show it and to update its commands.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Prompter.h"

namespace lmr::link {

class CAnalyzerLink;

// The window thread as the worker sees it.
class WindowThread {
 public:
  virtual ~WindowThread() = default;
  // Runs `work` on the window thread and returns once it has run; runs it at
  // once when called on the window thread. False when the window has gone and
  // the work did not run.
  virtual bool Call(const std::function<void()>& work) = 0;
  // Queues `work` for the window thread; the caller does not wait.
  virtual void Post(std::function<void()> work) = 0;
  virtual bool IsWindowThread() const = 0;
  // From now on Call returns false at once, also to a caller waiting in it
  // (the worker is being stopped by the window thread).
  virtual void Close() {}
  // On the window thread: runs the work handed over meanwhile until `done`
  // holds (a worker calls Wake when it may). False at once when that cannot
  // happen because the window thread is running the worker's own Call, for
  // which the worker waits.
  virtual bool WaitUntil(const std::function<bool()>& done) { return done(); }
  // Wakes a WaitUntil to look at its condition again.
  virtual void Wake() {}
};

// A program with one thread (the command-line tool, core tests): work runs at
// once on the caller's thread.
class SameThread final : public WindowThread {
 public:
  bool Call(const std::function<void()>& work) override {
    work();
    return true;
  }
  void Post(std::function<void()> work) override { work(); }
  bool IsWindowThread() const override { return true; }
};

// The link's prompter while a worker runs it: a message from the worker is
// shown by `target` on the window thread and the worker waits for the answer;
// the wait cursor is switched there without waiting. On the window thread it
// is `target` itself.
class WorkerPrompter final : public platform::Prompter {
 public:
  WorkerPrompter(platform::Prompter& target, WindowThread& window)
      : target_(target), window_(window) {}
  platform::Answer Message(const std::string& text, const std::string& caption, platform::Icon icon,
                           platform::Buttons buttons) override;
  void Busy(bool on) override;
  void Pump() override;

 private:
  platform::Prompter& target_;
  WindowThread& window_;
};

class LinkWorker {
 public:
  struct Job {
    std::string name;            // what the window shows while it runs ("接続")
    bool cancellable = false;    // the window offers cancel (connect, online data)
    std::function<void()> work;  // worker thread
    std::function<void()> done;  // window thread, afterwards (may be empty)
  };

  // Starts the thread. The link's prompter is replaced by a WorkerPrompter
  // around it for the worker's lifetime.
  LinkWorker(CAnalyzerLink& link, WindowThread& window);
  // Cancels the running job, drops queued ones (their `done` does not run)
  // and waits for the thread. Call on the window thread.
  ~LinkWorker();
  LinkWorker(const LinkWorker&) = delete;
  LinkWorker& operator=(const LinkWorker&) = delete;

  // Queues a job behind the others.
  void Submit(Job job);
  // Ends the running job when it is cancellable; false when nothing was
  // cancelled.
  bool Cancel();
  // A job is queued or running, or its `done` has not run yet.
  bool Busy() const { return pending_.load() > 0; }
  // The running job may be cancelled.
  bool CancelOffered() const { return cancellable_.load(); }
  // The name of the running job (empty when none).
  std::string Current() const;
  // The live polling: run while no job waits, every `periodMs`. An empty
  // function stops it and waits until a tick in progress has ended (its steps
  // on the window thread run meanwhile), so that nothing of the polling
  // writes afterwards; false when it could not wait (called from a step the
  // running tick waits for).
  bool SetIdleTick(std::function<void()> tick, int periodMs = 10);
  // Idle ticks run so far (tests wait for the polling to go on).
  uint64_t TicksRun() const { return ticksRun_.load(); }
  // Called on the window thread whenever Busy() changes.
  std::function<void(bool busy)> onBusyChanged;
  // The window thread the worker hands its questions and results to.
  WindowThread& Window() const { return window_; }
  // The thread's id (tests check where work ran).
  std::thread::id ThreadId() const { return thread_.get_id(); }

 private:
  void Loop();
  void Finished(const std::function<void()>& done);

  CAnalyzerLink& link_;
  WindowThread& window_;
  WorkerPrompter prompter_;
  platform::Prompter& previousPrompter_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::string current_;
  std::function<void()> tick_;
  bool tickRunning_ = false;
  bool tickAwaited_ = false;  // SetIdleTick waits for the running tick
  std::condition_variable tickEnded_;
  int periodMs_ = 10;
  bool stop_ = false;
  std::atomic<int> pending_{0};
  std::atomic<uint64_t> ticksRun_{0};
  std::atomic<bool> cancellable_{false};
  // Shared with posted completions, which do nothing once the worker is gone.
  std::shared_ptr<std::atomic<bool>> alive_;
  std::thread thread_;
};

}  // namespace lmr::link
