// The hand-off to the window thread: work posted from many threads runs on
// the window thread in each thread's order, also while the window thread
// sits in a nested loop; nothing runs once the queue's owner has gone. The
// worker-with-wait helper keeps the window turning. The worker-fed progress
// bar's one rule (clamped position, text before the percentage) as the
// settings dialog's status bar shows it while a transfer runs.
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Suites.h"
#include "settings/ui/CQmParameterDlg.h"
#include "support/Doubles.h"
#include "ui/ProgressStatusBar.h"
#include "ui/WindowQueue.h"
#include "ui/WorkerWait.h"

namespace lmr::ui::test {

namespace {

// A point a worker waits at until the test lets it pass.
class Gate {
 public:
  void Open(int step) {
    std::lock_guard lock(mutex_);
    open_ = step;
    changed_.notify_all();
  }
  void Wait(int step) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_ >= step; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int open_ = -1;
};

// Runs every posted wake-up that is due, without waiting for more.
void RunPending() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

class WindowQueueTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Eight threads post 500 steps each at once: every step runs once, on the
  // window thread, and each thread's steps in the order it posted them.
  void manyThreadsKeepTheirOrder() {
    constexpr int kThreads = 8;
    constexpr int kSteps = 500;
    WindowQueue queue;
    std::vector<std::pair<int, int>> ran;
    std::atomic<int> offWindow{0};
    const std::thread::id window = std::this_thread::get_id();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int s = 0; s < kSteps; ++s) {
          queue.Post([&, t, s] {
            if (std::this_thread::get_id() != window) ++offWindow;
            ran.emplace_back(t, s);
          });
        }
      });
    }
    for (std::thread& t : threads) t.join();
    QTRY_COMPARE(ran.size(), size_t{kThreads * kSteps});
    QCOMPARE(offWindow.load(), 0);
    std::map<int, int> next;
    for (auto [t, s] : ran) {
      QCOMPARE(s, next[t]);
      next[t] = s + 1;
    }
    RunPending();
    QCOMPARE(ran.size(), size_t{kThreads * kSteps});
  }

  // What is queued when the queue goes, and what is posted afterwards
  // through a poster, never runs; the work and its captures are let go.
  void nothingRunsAfterTheOwnerHasGone() {
    auto queue = std::make_unique<WindowQueue>();
    WindowQueue::Poster post = queue->MakePoster();
    int ran = 0;
    auto token = std::make_shared<int>(0);
    std::thread before([&, token] {
      for (int i = 0; i < 100; ++i) post([&ran, token] { ++ran; });
    });
    before.join();
    queue.reset();
    RunPending();
    QCOMPARE(ran, 0);
    std::thread after([&, token] {
      for (int i = 0; i < 100; ++i) post([&ran, token] { ++ran; });
    });
    after.join();
    RunPending();
    QCOMPARE(ran, 0);
    QCOMPARE(token.use_count(), 1L);
  }

  // A step may end its own queue (its owner goes): the steps behind it do
  // not run.
  void aStepThatEndsItsQueueStopsTheRest() {
    auto queue = std::make_unique<WindowQueue>();
    std::vector<int> ran;
    std::thread poster([&] {
      queue->Post([&] {
        ran.push_back(1);
        queue.reset();
      });
      queue->Post([&] { ran.push_back(2); });
    });
    poster.join();
    QTRY_VERIFY(!queue);
    RunPending();
    QCOMPARE(ran, std::vector<int>{1});
  }

  // While a step holds the window thread in a nested loop (a message box),
  // steps posted meanwhile still run in that loop, in order.
  void stepsRunInsideANestedLoop() {
    WindowQueue queue;
    std::vector<int> ran;
    size_t ranInside = 0;
    bool timedOut = false;
    QEventLoop* nested = nullptr;
    Gate gate;
    queue.Post([&] {
      ran.push_back(1);
      QEventLoop loop;
      nested = &loop;
      QTimer::singleShot(30000, &loop, [&] {
        timedOut = true;
        loop.quit();
      });
      gate.Open(1);
      loop.exec();
      ranInside = ran.size();
    });
    std::thread worker([&] {
      gate.Wait(1);
      queue.Post([&] { ran.push_back(2); });
      queue.Post([&] { ran.push_back(3); });
      queue.Post([&] { nested->quit(); });
    });
    QTRY_COMPARE(ran.size(), size_t{3});
    worker.join();
    QTRY_COMPARE(ranInside, size_t{3});
    QVERIFY(!timedOut);
    QCOMPARE(ran, (std::vector<int>{1, 2, 3}));
  }

  // The worker's result is there when the wait returns, and the window
  // thread ran its events meanwhile: the work waits for a timer of the
  // window thread before it ends.
  void waitForWorkerKeepsTheWindowTurning() {
    Gate gate;
    bool timerFired = false;
    QTimer::singleShot(10, [&] {
      timerFired = true;
      gate.Open(1);
    });
    int result = 0;
    std::thread::id ranOn;
    WaitForWorker([&] {
      gate.Wait(1);
      ranOn = std::this_thread::get_id();
      result = 42;
    });
    QCOMPARE(result, 42);
    QVERIFY(timerFired);
    QVERIFY(ranOn != std::this_thread::get_id());
  }

  // The settings dialog's transfer reports through the worker-fed bar: a
  // position past either end shows that end, the label stands before the
  // percentage, and both leave with the transfer.
  void theProgressBarClampsAndLabelsWhileATransferRuns_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("shown");
    QTest::addRow("inside") << 40 << 40;
    QTest::addRow("past the end") << 150 << 100;
    QTest::addRow("before the start") << -5 << 0;
  }
  void theProgressBarClampsAndLabelsWhileATransferRuns() {
    QFETCH(int, position);
    QFETCH(int, shown);
    WindowQueue handOff;
    Gate gate;
    std::atomic<bool> reported{false};
    std::thread worker;
    // However the test ends, the exchange is let go and its thread ends.
    const std::shared_ptr<void> release(nullptr, [&](void*) {
      gate.Open(1);
      if (worker.joinable()) worker.join();
    });
    SettingsRemote remote;
    // A link worker of its own: the exchange on a thread, its end handed back.
    remote.submit = [&](const std::string&, std::function<void()> work,
                        std::function<void()> done) {
      worker = std::thread([&handOff, work = std::move(work), done = std::move(done)] {
        work();
        handOff.Post(done);
      });
    };
    remote.read = [&](int32_t, settings::MeasurementSettings&, platform::Progress& progress) {
      progress.SetRange(0, 100);
      progress.SetText("書込中");
      progress.SetPosition(position);
      reported = true;
      gate.Wait(1);
      return true;
    };
    settings::MeasurementSettings s;
    s.ResetToDefaults(settings::kModel22A);
    s.BuildLineTable(0);
    s.BuildLineAvailability();
    lmr::test::ScriptedPrompter prompter;
    settings::TxCopyBuffer copyBuffer;
    // Connected: the opening read starts at once.
    CQmParameterDlg dialog(s, true, 220, prompter, std::move(remote), {},
                           SettingsShared{copyBuffer});
    dialog.show();
    QProgressBar* bar = dialog.StatusBar()->Progress();
    QTRY_VERIFY(reported.load());
    QTRY_COMPARE(bar->text(), QString("書込中 %1%").arg(shown));
    QVERIFY(bar->isTextVisible());
    QCOMPARE(bar->value(), shown);
    gate.Open(1);
    QTRY_VERIFY(!dialog.RemoteBusy());
    QTRY_VERIFY(!bar->isTextVisible() && bar->value() == 0);
  }
};

namespace {
RegisterSuite<WindowQueueTest> registered;
}  // namespace

}  // namespace lmr::ui::test

#include "WindowQueueTest.moc"
