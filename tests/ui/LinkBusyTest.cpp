// The window while the instrument is slow: connect runs on the link worker
// (every byte written from there, none from the window thread), the window
// keeps answering and shows it is busy, and the connect can be cancelled.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <mutex>
#include <set>
#include <thread>

#include "SimD2xx.h"
#include "Suites.h"
#include "UiFixture.h"
#include "VirtualAnalyzer.h"
#include "app/ProgramOptions.h"
#include "view/ui/CLumarestView.h"

namespace lmr::ui::test {

using app::Cmd;

namespace {
// The threads that wrote to the simulated instrument. Made before the
// fixture, so the fixture's link has stopped writing when it goes.
struct Writers {
  ~Writers() { sim::BusDevice().inputHook = nullptr; }
  std::mutex mutex;
  std::set<std::thread::id> ids;
  void Install() {
    sim::BusDevice().inputHook = [this](sim::VirtualAnalyzer&, std::string&,
                                        std::vector<std::string>&) {
      std::lock_guard lock(mutex);
      ids.insert(std::this_thread::get_id());
      return false;
    };
  }
  std::set<std::thread::id> Ids() {
    std::lock_guard lock(mutex);
    return ids;
  }
};
}  // namespace

class LinkBusyTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:

  void connectToASlowInstrumentRunsOffTheWindowThread() {
    Writers writers;
    FrameFixture f(true, "model=320");
    writers.Install();
    f.frame->View()->StartTimer();
    // The instrument answers only when the test lets it.
    sim::BusDevice().HoldReplies();
    QVERIFY(f.frame->Run(Cmd::kConnect));
    // The window answers at once and shows what it waits for.
    f.frame->UpdateCommandUi();
    QVERIFY(f.frame->Worker()->Busy());
    QVERIFY(!f.frame->Action(Cmd::kConnect)->isEnabled());
    QVERIFY(!f.frame->Action(Cmd::kOpen)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(sim::BusDevice().RepliesHeld() >= 1, 30000);

    // While the link waits for the answer, the window thread keeps turning:
    // a timer of its own fires again and again before the answer is let go.
    int probes = 0;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] { ++probes; });
    probe.start();
    QTRY_VERIFY_WITH_TIMEOUT(probes >= 5, 30000);
    probe.stop();
    QVERIFY(f.frame->Worker()->Busy());
    QVERIFY(!f.frame->Connected());
    auto* cancel = f.frame->findChild<QPushButton*>("LinkCancel");
    f.frame->UpdateCommandUi();
    QVERIFY(cancel->isVisibleTo(f.frame.get()));
    sim::BusDevice().ReleaseReplies();
    QVERIFY(f.WaitForLink(60000));
    QVERIFY(f.frame->Connected());
    QVERIFY(f.doc.holdsData);
    const auto ids = writers.Ids();
    QVERIFY(!ids.empty());
    QVERIFY(!ids.contains(std::this_thread::get_id()));
    QCOMPARE(*ids.begin(), f.frame->Worker()->ThreadId());
    f.frame->UpdateCommandUi();
    QVERIFY(!cancel->isVisibleTo(f.frame.get()));
    QVERIFY(f.frame->Action(Cmd::kDisconnect)->isEnabled());

    // The polling runs there too.
    QVERIFY(QTest::qWaitFor([] { return sim::BusDevice().CountOf("BL") >= 2; }, 30000));
    QCOMPARE(writers.Ids().size(), size_t{1});
    QVERIFY(f.prompter.messages.empty());
  }

  void cancelEndsTheConnect() {
    FrameFixture f(true, "model=320;lag=400");
    QVERIFY(f.frame->Run(Cmd::kConnect));
    // Cancelled midway: once the instrument has answered the remote request.
    QVERIFY(QTest::qWaitFor([&] { return f.link->remoteMode == 1; }, 30000));
    auto* cancel = f.frame->findChild<QPushButton*>("LinkCancel");
    f.frame->UpdateCommandUi();
    QVERIFY(cancel->isVisibleTo(f.frame.get()));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(f.WaitForLink(20000));
    QVERIFY(!f.frame->Connected());
    QVERIFY(f.prompter.messages.empty());
    f.frame->UpdateCommandUi();
    QVERIFY(f.frame->Action(Cmd::kConnect)->isEnabled());
    QVERIFY(!cancel->isVisibleTo(f.frame.get()));
    // The instrument was asked to leave remote mode again.
    QCOMPARE(sim::BusDevice().Received().back(), std::string("ENW00"));
  }
};

namespace {
RegisterSuite<LinkBusyTest> registered;
}

}  // namespace lmr::ui::test

#include "LinkBusyTest.moc"
