// One owner for the capture while the instrument works: online data fills a
// capture of its own and the window swaps it in at the end, the commands that
// read the capture on a thread of their own wait for the link, and the
// stored-file dialog leaves the instrument as it found it.
#include <QTest>
#include <utility>
#include <vector>

#include "SimD2xx.h"
#include "SimExtra.h"
#include "Suites.h"
#include "UiFixture.h"
#include "VirtualAnalyzer.h"
#include "app/ProgramOptions.h"
#include "link/ui/CMoniterReceive.h"
#include "view/ui/CLumarestView.h"

namespace lmr::ui::test {

using app::Cmd;

namespace {

std::vector<std::pair<uint32_t, uint32_t>> Records(const capture::CaptureInfo& info) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (int32_t i = 0; i <= info.last; ++i) out.emplace_back(info.ring[i].code, info.ring[i].address);
  return out;
}

// Whether the store holds exactly records 0..n-1 of an instrument whose
// memory was generated from `seed` (a MODBUS-free protocol).
bool HoldsMemoryOf(const capture::CaptureInfo& info, uint64_t seed, int64_t n) {
  if (info.last != n - 1) return false;
  for (int64_t k = 0; k < n; ++k) {
    const auto& r = info.ring[static_cast<int32_t>(k)];
    if (r.code != sim::MemoryRecord(seed, info.settings.protocol, info.wideRecords, k) ||
        r.address != static_cast<uint32_t>(k))
      return false;
  }
  return true;
}

}  // namespace

class CaptureOwnerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:

  // While a lagging instrument sends its memory, the window keeps the capture
  // it showed, whole, and the commands that would read it on a thread of
  // their own wait; at the end the new capture is there, whole.
  void onlineDataReplacesTheCaptureOnlyWhenDone() {
    FrameFixture f(true, "model=220;fill=5;records=4000;block=400;seed=3");
    // No search dialog may wait for an answer.
    f.frame->View()->editCriteria = [](search::SearchCriteria&) { return false; };
    QVERIFY(f.Run(Cmd::kConnect));
    QVERIFY(f.Run(Cmd::kOnlineData));
    QVERIFY(HoldsMemoryOf(f.doc.captureInfo, 3, 4000));
    const auto before = Records(f.doc.captureInfo);

    // A second transfer of other records, each block late.
    sim::BusDevice().Reconfigure([](sim::SimConfig& c) {
      c.seed = 8;
      c.lagMs = 40;
    });
    f.prompter.answers.push_back(platform::Answer::No);  // the records need no file
    QVERIFY(f.frame->Run(Cmd::kOnlineData));
    QVERIFY(QTest::qWaitFor([] { return sim::BusDevice().CountOf("BB") >= 3; }, 30000));
    QVERIFY(f.frame->Worker()->Busy());
    QVERIFY(Records(f.doc.captureInfo) == before);
    for (Cmd cmd : {Cmd::kFindNext, Cmd::kFindPrevious, Cmd::kSearch, Cmd::kExport, Cmd::kPrint,
                    Cmd::kPrintPreview})
      QVERIFY2(!f.frame->Run(cmd), qPrintable(QString::number(static_cast<int>(cmd))));
    QCOMPARE(f.prompter.messages.size(), size_t{1});  // only the save question

    QVERIFY(f.WaitForLink(60000));
    QVERIFY(HoldsMemoryOf(f.doc.captureInfo, 8, 4000));
    QVERIFY(f.doc.HasUnsavedRecords());
    QCOMPARE(f.doc.Title(), std::string(capture::kUntitled));
    QVERIFY(f.frame->Action(Cmd::kFindNext)->isEnabled());
  }

  // A transfer cancelled midway leaves what arrived, swapped in whole.
  void aCancelledTransferSwapsInWhatArrived() {
    FrameFixture f(true, "model=220;fill=5;records=4000;block=400;seed=5;lag=40");
    QVERIFY(f.Run(Cmd::kConnect));
    QVERIFY(f.frame->Run(Cmd::kOnlineData));
    QVERIFY(QTest::qWaitFor([] { return sim::BusDevice().CountOf("BB") >= 2; }, 30000));
    QVERIFY(f.doc.captureInfo.Empty());
    f.frame->CancelLinkJob();
    QVERIFY(f.WaitForLink(30000));
    const int32_t last = f.doc.captureInfo.last;
    QVERIFY(last >= 400 * 2 - 1 && last < 4000 - 1);
    QVERIFY(HoldsMemoryOf(f.doc.captureInfo, 5, last + 1));
  }

  // While a start is pending (the instrument is slow to answer it), the
  // search and the export wait: the start's step replaces the capture.
  void aPendingStartKeepsTheReadersAway() {
    FrameFixture f(true, "model=220;live=100");
    f.frame->View()->StartTimer();
    QVERIFY(f.Run(Cmd::kConnect));
    QVERIFY(f.doc.holdsData);
    sim::BusDevice().Reconfigure([](sim::SimConfig& c) { c.lagMs = 300; });
    QVERIFY(f.Run(Cmd::kStart));
    QVERIFY(f.frame->Monitor()->Pending());
    for (Cmd cmd : {Cmd::kFindNext, Cmd::kSearch, Cmd::kExport, Cmd::kPrint})
      QVERIFY(!f.frame->Run(cmd));
    QVERIFY(QTest::qWaitFor([&] { return f.frame->Measuring(); }, 30000));
    sim::BusDevice().Reconfigure([](sim::SimConfig& c) { c.lagMs = 0; });
    QVERIFY(f.frame->Run(Cmd::kStop));
    QVERIFY(f.WaitForStop(30000));
  }

  // The dialog that entered remote mode for itself leaves it: the window,
  // which never connected, stays disconnected and the instrument agrees. A
  // connected window stays connected.
  void theStoredFileDialogLeavesTheInstrumentAsItFoundIt() {
    for (bool connected : {false, true}) {
      FrameFixture f(true, "model=220;files=2");
      if (connected) QVERIFY(f.Run(Cmd::kConnect));
      std::unique_ptr<CMoniterReceive> dialog(f.frame->NewStoredFilesDialog());
      QVERIFY(dialog);
      QVERIFY(QTest::qWaitFor([&] { return !dialog->Busy(); }, 30000));
      QCOMPARE(dialog->List()->topLevelItemCount(), 2);
      dialog->reject();
      QVERIFY(f.WaitForLink(30000));
      QCOMPARE(f.frame->Connected(), connected);
      QCOMPARE(sim::BusDevice().remote, connected);
      f.frame->UpdateCommandUi();
      QCOMPARE(f.frame->Action(Cmd::kStart)->isEnabled(), connected);
      QCOMPARE(f.frame->Action(Cmd::kConnect)->isEnabled(), !connected);
    }
  }
};

namespace {
RegisterSuite<CaptureOwnerTest> registered;
}

}  // namespace lmr::ui::test

#include "CaptureOwnerTest.moc"
