// The link worker's thread, its job queue and the prompter that hands its
// messages to the window thread.
#include "link/LinkWorker.h"

#include <chrono>

#include "link/CAnalyzerLink.h"
#include "link/CommandSet.h"

namespace lmr::link {

// On the window thread the target answers directly; otherwise the worker blocks in Call. Answer
// starts as Cancel, so a closed window that never runs the lambda reads as a cancelled question.
platform::Answer WorkerPrompter::Message(const std::string& text, const std::string& caption,
                                         platform::Icon icon, platform::Buttons buttons) {
  if (window_.IsWindowThread()) return target_.Message(text, caption, icon, buttons);
  platform::Answer answer = platform::Answer::Cancel;
  window_.Call([&] { answer = target_.Message(text, caption, icon, buttons); });
  return answer;
}

void WorkerPrompter::Busy(bool on) {
  if (window_.IsWindowThread()) return target_.Busy(on);
  platform::Prompter* target = &target_;
  // The cursor switch is posted without waiting, so the worker never stalls on it.
  window_.Post([target, on] { target->Busy(on); });
}

void WorkerPrompter::Pump() {
  // The window thread runs its own event loop while the worker waits.
  if (window_.IsWindowThread()) target_.Pump();
}

// The link's current prompter is kept before it is replaced. The thread starts last, so every
// member Loop reads is already built.
LinkWorker::LinkWorker(CAnalyzerLink& link, WindowThread& window)
    : link_(link),
      window_(window),
      prompter_(link.Prompter(), window),
      previousPrompter_(link.Prompter()),
      alive_(std::make_shared<std::atomic<bool>>(true)) {
  link_.SetPrompter(prompter_);
  thread_ = std::thread([this] { Loop(); });
}

// Queued jobs are cleared and their done never runs. Clearing alive_ makes completions already
// posted skip too.
LinkWorker::~LinkWorker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    queue_.clear();
    tick_ = nullptr;
  }
  alive_->store(false);
  // The job in flight ends at its next exchange; a wait for the window
  // thread (which is here) gives up.
  link_.SetCancelled(true);
  // Close lets a worker blocked in window_.Call return false. Without it, join would wait forever
  // on this very thread.
  window_.Close();
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  link_.SetCancelled(false);
  link_.SetPrompter(previousPrompter_);
}

void LinkWorker::Submit(Job job) {
  // Busy is counted before the job is visible. Only the change from 0 to 1 notifies: of two quick
  // submits, only the first calls onBusyChanged(true).
  const bool wasIdle = pending_.fetch_add(1) == 0;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
  }
  wake_.notify_all();
  if (wasIdle && onBusyChanged) onBusyChanged(true);
}

bool LinkWorker::Cancel() {
  // Loop clears cancellable_ under this mutex once work returns, so a cancel can never reach the
  // job after it.
  std::lock_guard lock(mutex_);
  if (!cancellable_.load()) return false;
  link_.SetCancelled(true);
  return true;
}

std::string LinkWorker::Current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

bool LinkWorker::SetIdleTick(std::function<void()> tick, int periodMs) {
  const bool stopping = !tick;
  {
    std::lock_guard lock(mutex_);
    tick_ = std::move(tick);
    periodMs_ = periodMs;
  }
  wake_.notify_all();
  // A tick clearing itself from the worker thread must not wait for its own end.
  if (!stopping || std::this_thread::get_id() == thread_.get_id()) return true;
  auto ended = [this] {
    std::lock_guard lock(mutex_);
    tickAwaited_ = tickRunning_;
    return !tickRunning_;
  };
  // Setting tickAwaited_ makes Loop call Wake after the tick, so WaitUntil rechecks while it runs
  // the tick's window steps.
  if (window_.IsWindowThread()) return window_.WaitUntil(ended);
  std::unique_lock lock(mutex_);
  tickEnded_.wait(lock, [this] { return !tickRunning_; });
  return true;
}

void LinkWorker::Loop() {
  for (;;) {
    Job job;
    bool haveJob = false;
    std::function<void()> tick;
    {
      std::unique_lock lock(mutex_);
      auto ready = [this] { return stop_ || !queue_.empty(); };
      if (tick_) {
        // With a tick set, the wait times out after periodMs. An empty queue then means a tick
        // runs, and a queued job always wins.
        wake_.wait_for(lock, std::chrono::milliseconds(periodMs_), ready);
      } else {
        wake_.wait(lock, [&] { return ready() || tick_ != nullptr; });
      }
      // stop_ is tested before the queue, so pending jobs are dropped, not run.
      if (stop_) return;
      if (!queue_.empty()) {
        job = std::move(queue_.front());
        queue_.pop_front();
        haveJob = true;
        current_ = job.name;
        cancellable_.store(job.cancellable);
      } else {
        tick = tick_;
        tickRunning_ = tick != nullptr;
      }
    }
    if (haveJob) {
      if (job.work) job.work();
      {
        std::lock_guard lock(mutex_);
        current_.clear();
        cancellable_.store(false);
      }
      // In the destructor alive_ is false, and the destructor resets the cancel flag itself.
      if (link_.Cancelled() && alive_->load()) {
        // A reply of the cancelled conversation may still be on its way.
        DrainLateReplies(link_);
        link_.SetCancelled(false);
      }
      Finished(job.done);
    } else if (tick) {
      tick();
      ++ticksRun_;
      bool awaited = false;
      {
        std::lock_guard lock(mutex_);
        tickRunning_ = false;
        awaited = tickAwaited_;
        tickAwaited_ = false;
      }
      tickEnded_.notify_all();
      if (awaited) window_.Wake();
    }
  }
}

void LinkWorker::Finished(const std::function<void()>& done) {
  window_.Post([this, alive = alive_, done] {
    if (!alive->load()) return;
    if (done) done();
    // Busy drops only after done has run; fetch_sub returning 1 means the count reached 0.
    if (pending_.fetch_sub(1) == 1 && onBusyChanged) onBusyChanged(false);
  });
}

}  // namespace lmr::link
