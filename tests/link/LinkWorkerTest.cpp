// The link worker: jobs run one after another on its own thread, the idle
// tick only between jobs, completions and messages on the window thread, and
// a cancelled connect ends early and leaves the instrument out of remote mode.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

#include "SimLinkFixture.h"
#include "link/ConnectSequence.h"
#include "link/LinkWorker.h"

namespace lmr::link {
namespace {

// The test's own thread as the window thread: handed-over work runs when the
// test pumps.
class PumpedWindow final : public WindowThread {
 public:
  bool Call(const std::function<void()>& work) override {
    if (IsWindowThread()) {
      work();
      return true;
    }
    bool ran = false;
    std::unique_lock lock(mutex_);
    if (closed_) return false;
    queue_.push_back([&] {
      work();
      std::lock_guard inner(mutex_);
      ran = true;
      done_.notify_all();
    });
    done_.wait(lock, [&] { return ran || closed_; });
    return ran;
  }
  void Post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  bool IsWindowThread() const override { return std::this_thread::get_id() == owner_; }
  bool WaitUntil(const std::function<bool()>& done) override { return PumpUntil(done); }
  void Close() override {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
    done_.notify_all();
  }
  // Runs what was handed over until `done` or `ms` milliseconds.
  template <typename Done>
  bool PumpUntil(Done done, int ms = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::function<void()> work;
      {
        std::lock_guard lock(mutex_);
        if (!queue_.empty()) {
          work = std::move(queue_.front());
          queue_.pop_front();
        }
      }
      if (work)
        work();
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  std::thread::id owner_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<std::function<void()>> queue_;
  bool closed_ = false;
};

TEST(LinkWorkerTest, JobsRunInOrderOffTheWindowThreadAndFinishOnIt) {
  test::SimLink s("model=220");
  PumpedWindow window;
  LinkWorker worker(s.link, window);
  // The work's order is kept on the worker, the completions' on the window
  // thread: the two run side by side.
  std::vector<std::string> work, done;
  std::vector<bool> busy;
  worker.onBusyChanged = [&](bool b) { busy.push_back(b); };
  std::thread::id ranOn;
  bool idleTickDuringJob = false;
  std::atomic<bool> inJob{false};
  std::atomic<int> ticks{0};
  worker.SetIdleTick([&] {
    if (inJob) idleTickDuringJob = true;
    ++ticks;
  });
  for (const char* name : {"a", "b", "c"}) {
    worker.Submit({.name = name,
                   .work =
                       [&, name] {
                         inJob = true;
                         ranOn = std::this_thread::get_id();
                         work.push_back(name);
                         std::this_thread::sleep_for(std::chrono::milliseconds(30));
                         inJob = false;
                       },
                   .done = [&, name] { done.push_back(std::string(name) + " done"); }});
  }
  EXPECT_TRUE(worker.Busy());
  ASSERT_TRUE(window.PumpUntil([&] { return !worker.Busy(); }));
  // The work itself ran in submission order, and so did the completions.
  EXPECT_EQ(work, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(done, (std::vector<std::string>{"a done", "b done", "c done"}));
  EXPECT_EQ(ranOn, worker.ThreadId());
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_EQ(busy, (std::vector<bool>{true, false}));
  ASSERT_TRUE(window.PumpUntil([&] { return ticks >= 3; }, 2000));
  EXPECT_FALSE(idleTickDuringJob);
}

TEST(LinkWorkerTest, MessagesFromTheWorkerAreAnsweredOnTheWindowThread) {
  test::SimLink s("model=220");
  PumpedWindow window;
  LinkWorker worker(s.link, window);
  s.prompter.answers.push_back(platform::Answer::No);
  platform::Answer answer = platform::Answer::Ok;
  worker.Submit({.name = "ask", .work = [&] {
                   answer = s.link.Prompter().Message("?", "確認", platform::Icon::Question,
                                                      platform::Buttons::YesNo);
                 }});
  ASSERT_TRUE(window.PumpUntil([&] { return !worker.Busy(); }));
  EXPECT_EQ(answer, platform::Answer::No);
  ASSERT_EQ(s.prompter.messages.size(), 1u);
}

TEST(LinkWorkerTest, ConnectToALaggingInstrumentRunsOnTheWorkerAndCanBeCancelled) {
  test::SimLink s("model=320;lag=200");
  PumpedWindow window;
  LinkWorker worker(s.link, window);
  ConnectResult result;
  bool finished = false;
  const auto settings = s.doc.settings;
  worker.Submit({.name = "接続",
                 .cancellable = true,
                 .work = [&] { result = ConnectExchanges(s.link, settings); },
                 .done = [&] { finished = true; }});
  // Cancel once the instrument has answered the remote request.
  ASSERT_TRUE(window.PumpUntil([&] { return s.link.remoteMode == 1; }, 5000));
  EXPECT_TRUE(worker.CancelOffered());
  EXPECT_TRUE(worker.Cancel());
  ASSERT_TRUE(window.PumpUntil([&] { return finished; }, 10000));
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.connected);
  EXPECT_FALSE(result.settingsRead);
  // Remote mode was left again, and no failure message was shown.
  EXPECT_EQ(s.link.remoteMode, 0);
  EXPECT_FALSE(s.device.remote);
  EXPECT_TRUE(s.prompter.messages.empty());
  EXPECT_FALSE(s.link.Cancelled());
  // The link works for the next connect.
  worker.Submit({.name = "接続", .work = [&] { result = ConnectExchanges(s.link, settings); }});
  ASSERT_TRUE(window.PumpUntil([&] { return !worker.Busy(); }, 30000));
  EXPECT_TRUE(result.connected);
  EXPECT_TRUE(result.settingsRead);
}

// Stopping the polling waits for a tick in progress, running the steps it
// hands to the window thread meanwhile: afterwards nothing of it writes.
TEST(LinkWorkerTest, StoppingTheIdleTickWaitsForTheTickInProgress) {
  test::SimLink s("model=220");
  PumpedWindow window;
  LinkWorker worker(s.link, window);
  std::atomic<bool> entered{false}, stopAsked{false}, ended{false};
  int windowSteps = 0;
  worker.SetIdleTick([&] {
    entered = true;
    while (!stopAsked) std::this_thread::yield();
    // Its step on the window thread: the window runs it only while it pumps,
    // so the tick is still in progress when the stop is asked for.
    window.Call([&] { ++windowSteps; });
    ended = true;
  });
  ASSERT_TRUE(window.PumpUntil([&] { return entered.load(); }, 5000));
  stopAsked = true;
  EXPECT_TRUE(worker.SetIdleTick(nullptr));
  EXPECT_TRUE(ended);
  EXPECT_EQ(windowSteps, 1);
  // No further tick starts.
  entered = false;
  worker.Submit({.name = "after", .work = [] {}});
  ASSERT_TRUE(window.PumpUntil([&] { return !worker.Busy(); }));
  EXPECT_FALSE(entered);
}

}  // namespace
}  // namespace lmr::link
