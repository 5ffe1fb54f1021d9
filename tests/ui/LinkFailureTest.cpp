// The window when the line to the instrument fails: a failure during a live
// measurement leads back to a disconnected window that can close, with the
// records kept; a connect that fails leaves the window (and the instrument)
// out of remote mode; the gaps of a measurement are counted in the status
// bar and named once when it ends; and the status pane shows the readings of
// the capture an online transfer brought.
#include <QLabel>
#include <QTest>
#include <QTreeWidget>
#include <map>

#include "SimD2xx.h"
#include "SimExtra.h"
#include "Suites.h"
#include "UiFixture.h"
#include "VirtualAnalyzer.h"
#include "link/CommandSet.h"
#include "status/StatusPaneModel.h"
#include "status/ui/CDockDeviceView.h"
#include "view/ui/CLumarestView.h"

namespace lmr::ui::test {

using app::Cmd;

namespace {

int64_t RecordCount(const capture::CaptureInfo& info) {
  return info.Empty() ? 0 : capture::RecordCount(info, info.first, info.last);
}

// Connected, measuring, and `records` records in the store.
bool MeasureUntil(FrameFixture& f, int32_t records) {
  f.frame->View()->StartTimer();
  return f.Run(Cmd::kConnect) && f.frame->Connected() && f.Run(Cmd::kStart) &&
         QTest::qWaitFor([&] { return f.frame->Measuring(); }, 10000) &&
         QTest::qWaitFor([&] { return f.doc.captureInfo.last >= records; }, 20000);
}

// The status pane's received and error counts as shown, by item, and as the
// document's readings say they should be.
using PaneCounts = std::map<std::string, std::string>;
PaneCounts ShownCounts(FrameFixture& f) {
  PaneCounts out;
  const CDockDeviceView* pane = f.frame->DevicePane();
  const auto& nodes = pane->Model().Nodes();
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].description.starts_with("受信数") || nodes[i].description.starts_with("エラー"))
      out[nodes[i].description] = pane->ItemOf(static_cast<int>(i))->text(1).toStdString();
  return out;
}
PaneCounts ExpectedCounts(FrameFixture& f) {
  PaneCounts out;
  for (const status::PaneNode& node : f.frame->DevicePane()->Model().Nodes())
    if (node.description.starts_with("受信数") || node.description.starts_with("エラー"))
      out[node.description] = status::ValueText(node, node.value(f.doc.captureInfo.device));
  return out;
}

}  // namespace

class LinkFailureTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The polling gives up on a silent or unplugged instrument while it
  // measures. "停止" then ends the measurement with the records that came
  // (asking the instrument once more, and telling when it does not answer),
  // "切断" is offered, and the window closes after saving them.
  void stopAfterALinkFailureLeadsBackToAClosableWindow_data() {
    QTest::addColumn<bool>("unplugged");
    QTest::newRow("the line answers again") << false;
    QTest::newRow("the instrument is unplugged") << true;
  }
  void stopAfterALinkFailureLeadsBackToAClosableWindow() {
    QFETCH(bool, unplugged);
    FrameFixture f(true, "model=220;live=100");
    QVERIFY(MeasureUntil(f, 300));
    if (unplugged)
      sim::BusDevice().Unplug();
    else
      sim::BusDevice().Reconfigure([](sim::SimConfig& c) { c.silent.rate = 1.0; });
    QTRY_VERIFY_WITH_TIMEOUT(!f.prompter.messages.empty(), 30000);
    QCOMPARE(f.prompter.Texts(), std::vector<std::string>{link::kMsgCommFailed});
    QVERIFY(f.frame->Measuring());
    if (!unplugged) sim::BusDevice().Reconfigure([](sim::SimConfig& c) { c.silent.rate = 0; });

    QVERIFY(f.Run(Cmd::kStop));
    QVERIFY(f.WaitForStop(30000));
    const int64_t kept = RecordCount(f.doc.captureInfo);
    QVERIFY(kept >= 300);
    QCOMPARE(f.prompter.Texts(), std::vector<std::string>(unplugged ? 2 : 1, link::kMsgCommFailed));
    if (!unplugged) {
      // The instrument heard the stop, and the polling goes on.
      QCOMPARE(sim::BusDevice().runState, link::kRunStopped);
      const int status = sim::BusDevice().CountOf("BL");
      QTRY_VERIFY_WITH_TIMEOUT(sim::BusDevice().CountOf("BL") > status, 10000);
    }
    f.frame->UpdateCommandUi();
    QVERIFY(f.frame->Action(Cmd::kDisconnect)->isEnabled());
    QVERIFY(f.frame->Action(Cmd::kSave)->isEnabled());
    QVERIFY(f.frame->Action(Cmd::kStart)->isEnabled());
    QVERIFY(!f.frame->Monitor()->Pending());

    // Closing asks to save the records, leaves remote mode and closes.
    const QString file = QString::fromStdString((f.temp / "failed.VKD").string());
    f.frame->chooseSaveFile = [file](const QString&) { return file; };
    f.frame->close();
    QTRY_VERIFY_WITH_TIMEOUT(!f.frame->isVisible(), 60000);
    QVERIFY(!f.frame->Connected());
    QCOMPARE(RecordCount(f.doc.captureInfo), kept);
    QVERIFY(std::filesystem::file_size(file.toStdString()) > 0);
    QVERIFY(!f.doc.HasUnsavedRecords());
  }

  // Without polling nothing would carry out a start asked for after the
  // link failed: it is dropped with the failure message and "開始" is offered
  // again, "切断" too.
  void startAfterALinkFailureDoesNotWaitForever() {
    FrameFixture f(true, "model=120");
    f.frame->View()->StartTimer();
    QVERIFY(f.Run(Cmd::kConnect));
    sim::BusDevice().Reconfigure([](sim::SimConfig& c) { c.silent.rate = 1.0; });
    QTRY_VERIFY_WITH_TIMEOUT(!f.prompter.messages.empty(), 60000);
    QVERIFY(f.frame->Run(Cmd::kStart));
    QVERIFY(f.WaitForLink());
    QTRY_VERIFY_WITH_TIMEOUT(!f.frame->Monitor()->Pending(), 10000);
    QCOMPARE(f.prompter.Texts(),
             (std::vector<std::string>{link::kMsgCommFailed, link::kMsgCommFailed}));
    QVERIFY(!f.frame->Measuring());
    f.frame->UpdateCommandUi();
    QVERIFY(f.frame->Action(Cmd::kStart)->isEnabled());
    QVERIFY(f.frame->Action(Cmd::kDisconnect)->isEnabled());
  }

  // A step of the connect after remote mode fails (every answer to it is
  // refused): the window stays disconnected with its capture, and the
  // instrument has left remote mode again.
  void aFailedConnectLeavesTheWindowDisconnected_data() {
    QTest::addColumn<QString>("refused");
    QTest::newRow("run state") << "PSW";
    QTest::newRow("version") << "VER";
    QTest::newRow("settings") << "SRE";
  }
  void aFailedConnectLeavesTheWindowDisconnected() {
    QFETCH(QString, refused);
    FrameFixture f(true, "model=220");
    capture::GeneratorOptions o;
    o.records = 500;
    o.model = 220;
    const auto path = WriteCapture(f.temp.path(), "kept.VKD", o);
    QVERIFY(f.frame->OpenFile(QString::fromStdString(path.string())));
    const std::string title = f.frame->windowTitle().toStdString();
    sim::BusDevice().inputHook = [command = refused.toStdString()](
                                     sim::VirtualAnalyzer&, std::string& input,
                                     std::vector<std::string>& replies) {
      if (!input.starts_with(command)) return false;
      input.clear();
      replies.push_back(sim::VirtualAnalyzer::Terminated("NAK"));
      return true;
    };
    QVERIFY(f.Run(Cmd::kConnect));
    sim::BusDevice().inputHook = nullptr;
    QCOMPARE(f.prompter.Texts(), std::vector<std::string>{link::kMsgCommFailed});
    QVERIFY(!f.frame->Connected());
    QVERIFY(!sim::BusDevice().remote);
    QCOMPARE(sim::BusDevice().Received().back(), std::string("ENW00"));
    QCOMPARE(RecordCount(f.doc.captureInfo), int64_t{500});
    QCOMPARE(f.frame->windowTitle().toStdString(), title);
    f.frame->UpdateCommandUi();
    QVERIFY(f.frame->Action(Cmd::kConnect)->isEnabled());
    QVERIFY(!f.frame->Action(Cmd::kDisconnect)->isEnabled());
    QVERIFY(f.frame->Action(Cmd::kOpen)->isEnabled());
  }

  // Half the answers refused at random: whenever the connect tells of a
  // failure, the window is disconnected; otherwise it is connected.
  void aConnectOverABadLineEndsConnectedOnlyWithoutFailure() {
    int failed = 0;
    for (int seed = 1; seed <= 6; ++seed) {
      FrameFixture f(true, "model=220;nakrate=0.5;seed=" + std::to_string(seed));
      QVERIFY(f.Run(Cmd::kConnect));
      const bool told = !f.prompter.messages.empty();
      failed += told ? 1 : 0;
      QVERIFY2(f.frame->Connected() != told, qPrintable(QString::number(seed)));
      f.frame->UpdateCommandUi();
      QCOMPARE(f.frame->Action(Cmd::kDisconnect)->isEnabled(), !told);
    }
    QVERIFY(failed > 0);
  }

  // A measurement whose instrument skipped records twice: no message stops
  // the window while it measures; the status bar counts the gaps, and the
  // stop names both in one message.
  void gapsAreCountedAndNamedOnceAtTheStop() {
    FrameFixture f(true, "model=320;live=300");
    sim::BusDevice().inputHook = [requests = 0](sim::VirtualAnalyzer& d, std::string& input,
                                                std::vector<std::string>&) mutable {
      if (!input.starts_with("BN")) return false;
      ++requests;
      if (requests == 3 || requests == 6) sim::Extra(d).liveNext += 300;
      return false;
    };
    QVERIFY(MeasureUntil(f, 300));
    QTRY_VERIFY_WITH_TIMEOUT(f.frame->Monitor()->lost.size() == 2, 30000);
    auto* label = f.frame->findChild<QLabel*>("LostGaps");
    QVERIFY(label != nullptr);
    QTRY_COMPARE(label->text(), QString("欠落 2 箇所"));
    QVERIFY(label->isVisibleTo(f.frame.get()));
    QVERIFY(f.prompter.messages.empty());
    const std::vector<link::LostRecords> gaps = f.frame->Monitor()->lost;

    QVERIFY(f.Run(Cmd::kStop));
    QVERIFY(f.WaitForStop(30000));
    QTRY_COMPARE(f.prompter.messages.size(), size_t{1});
    QCOMPARE(f.prompter.messages[0].text,
             link::LostRecordsMessage(gaps[0]) + "\n" + link::LostRecordsMessage(gaps[1]));
    QCOMPARE(f.prompter.messages[0].caption, std::string(platform::kCaptionConfirm));
    QCOMPARE(f.prompter.messages[0].icon, platform::Icon::Warning);
    QCOMPARE(gaps[0].count, 300u);
    QCOMPARE(gaps[1].count, 300u);
    // The count stays until the next measurement starts.
    QCOMPARE(label->text(), QString("欠落 2 箇所"));
    sim::BusDevice().inputHook = nullptr;
    QVERIFY(f.Run(Cmd::kStart));
    QTRY_VERIFY_WITH_TIMEOUT(f.frame->Measuring(), 10000);
    QTRY_VERIFY(!label->isVisibleTo(f.frame.get()));
    QVERIFY(f.Run(Cmd::kStop));
    QVERIFY(f.WaitForStop(30000));
    QCOMPARE(f.prompter.messages.size(), size_t{1});
  }

  // An opened capture's received and error counts give way to the readings
  // of the capture an online transfer brought.
  void statusPaneCountsFollowTheOnlineCapture() {
    FrameFixture f(true, "model=220;fill=5;records=3000;block=500");
    capture::GeneratorOptions o;
    o.records = 2000;
    o.model = 220;
    const auto path = WriteCapture(f.temp.path(), "old.VKD", o);
    QVERIFY(f.frame->OpenFile(QString::fromStdString(path.string())));
    const PaneCounts opened = ShownCounts(f);
    QVERIFY(!opened.empty());
    QCOMPARE(opened, ExpectedCounts(f));
    QVERIFY(f.doc.captureInfo.device.etc.received1 + f.doc.captureInfo.device.etc.received2 > 0);

    QVERIFY(f.Run(Cmd::kConnect));
    QVERIFY(f.Run(Cmd::kOnlineData, 60000));
    QCOMPARE(RecordCount(f.doc.captureInfo), int64_t{3000});
    QVERIFY(f.prompter.messages.empty());
    QCOMPARE(ShownCounts(f), ExpectedCounts(f));
    QVERIFY(ShownCounts(f) != opened);
  }
};

namespace {
RegisterSuite<LinkFailureTest> registered;
}

}  // namespace lmr::ui::test

#include "LinkFailureTest.moc"
