// Live work against the in-process simulated instrument: start, live drawing
// from the view's timer, stop, save and reopen; the start refused without
// the automatic-save folder; unplugging during a measurement.
#include <QScrollBar>
#include <QTest>

#include "SimD2xx.h"
#include "Suites.h"
#include "UiFixture.h"
#include "app/ProgramOptions.h"
#include "link/ConnectSequence.h"
#include "view/ui/CLumarestView.h"

namespace lmr::ui::test {

using app::Cmd;

class LiveTest : public QObject {
  Q_OBJECT

 private:
  static std::vector<capture::CaptureRecord> Records(const capture::CaptureInfo& info) {
    std::vector<capture::CaptureRecord> out;
    if (info.Empty()) return out;
    for (int32_t i = info.first;; i = capture::NextIndex(i)) {
      out.push_back(capture::Ring()[i]);
      if (i == info.last) break;
    }
    return out;
  }

 private Q_SLOTS:
  void init() { app::Options() = app::ProgramOptions{}; }

  void measureDrawSaveAndReopen() {
    FrameFixture f(true, "model=220;liveTotal=6000;live=500");
    CLumarestView* view = f.frame->View();
    view->StartTimer();
    QVERIFY(f.frame->Run(Cmd::kConnect));
    QVERIFY(f.frame->Run(Cmd::kStart));
    QVERIFY(QTest::qWaitFor([&] { return f.frame->Measuring(); }, 5000));
    f.frame->UpdateCommandUi();
    QVERIFY(f.frame->Action(Cmd::kStop)->isEnabled());
    QVERIFY(!f.frame->Action(Cmd::kStart)->isEnabled());
    QVERIFY(!f.frame->Action(Cmd::kSave)->isEnabled());
    QVERIFY(!view->verticalScrollBar()->isEnabled());
    QVERIFY(!f.frame->close());

    // New rows are drawn as they come: the first record not drawn follows the last one.
    QVERIFY(QTest::qWaitFor([&] { return f.doc.captureInfo.last >= 1000; }, 10000));
    QVERIFY(QTest::qWaitFor(
        [&] { return view->FirstNotDrawn() == capture::NextIndex(f.doc.captureInfo.last); }, 2000));
    QVERIFY(QTest::qWaitFor([&] { return !f.frame->Measuring(); }, 20000));
    QCOMPARE(int64_t(f.doc.captureInfo.last + 1), int64_t{6000});
    QVERIFY(view->verticalScrollBar()->isEnabled());
    // The only message was the refused close.
    QCOMPARE(f.prompter.Texts(), std::vector<std::string>{link::kMsgCannotCloseWhileRunning});

    const auto measured = Records(f.doc.captureInfo);
    const QString file = QString::fromStdString((f.temp / "live.VKD").string());
    f.frame->chooseSaveFile = [file](const QString&) { return file; };
    QVERIFY(f.frame->Run(Cmd::kSaveAs));
    QVERIFY(f.frame->Run(Cmd::kDisconnect));
    f.frame->chooseOpenFile = [file] { return file; };
    QVERIFY(f.frame->Run(Cmd::kOpen));
    const auto reopened = Records(f.doc.captureInfo);
    QCOMPARE(reopened.size(), measured.size());
    // The file keeps each record's code word (the instrument addresses are not stored).
    for (size_t i = 0; i < measured.size(); ++i) QCOMPARE(reopened[i].code, measured[i].code);
  }

  void stopCommandEndsTheMeasurement() {
    FrameFixture f(true, "model=120;liveTotal=1000000;live=200");
    f.frame->View()->StartTimer();
    QVERIFY(f.frame->Run(Cmd::kConnect));
    QVERIFY(f.frame->Run(Cmd::kStart));
    QVERIFY(QTest::qWaitFor([&] { return f.doc.captureInfo.last >= 400; }, 10000));
    QVERIFY(f.frame->Run(Cmd::kStop));
    QVERIFY(QTest::qWaitFor([&] { return !f.frame->Measuring(); }, 5000));
    f.frame->UpdateCommandUi();
    QVERIFY(f.frame->Action(Cmd::kStart)->isEnabled());
    QVERIFY(f.frame->Action(Cmd::kSave)->isEnabled());
  }

  void startNeedsTheAutomaticSaveFolder() {
    FrameFixture f(true, "model=120");
    app::Options().autoSaveEnable = 1;
    app::Options().autoSaveFolder = (f.temp / "deleted").string();
    f.frame->View()->StartTimer();
    QVERIFY(f.frame->Run(Cmd::kConnect));
    QVERIFY(f.frame->Run(Cmd::kStart));
    QTest::qWait(200);
    QVERIFY(!f.frame->Measuring());
    QCOMPARE(f.prompter.Texts(), std::vector<std::string>{"自動ファイル保存先が存在しません"});
    QCOMPARE(f.prompter.messages[0].caption, std::string("メッセージ"));
  }

  void unplugDuringAMeasurementIsReportedOnce() {
    FrameFixture f(true, "model=220;live=100");
    f.frame->View()->StartTimer();
    QVERIFY(f.frame->Run(Cmd::kConnect));
    QVERIFY(f.frame->Run(Cmd::kStart));
    QVERIFY(QTest::qWaitFor([&] { return f.doc.captureInfo.last >= 300; }, 10000));
    sim::BusDevice().Unplug();
    QVERIFY(QTest::qWaitFor([&] { return !f.prompter.messages.empty(); }, 10000));
    QTest::qWait(300);
    QCOMPARE(f.prompter.Texts(), std::vector<std::string>{"アナライザーとの通信に失敗しました"});
    QVERIFY(f.doc.captureInfo.last >= 300);
  }
};

namespace {
RegisterSuite<LiveTest> registered;
}

}  // namespace lmr::ui::test

#include "LiveTest.moc"
