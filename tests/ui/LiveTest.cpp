// Live work against the in-process simulated instrument: start, live drawing
// from the view's timer, stop, save and reopen; the start refused without
// the automatic-save folder; unplugging during a measurement; MODBUS frame
// marks recolouring cells already drawn.
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <map>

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
      out.push_back(info.ring[i]);
      if (i == info.last) break;
    }
    return out;
  }

  // The background colour that covers most of the 20 × 20 cell box at (x, y).
  static QRgb CellBackground(const QImage& image, int x, int y) {
    std::map<QRgb, int> counts;
    for (int dy = 0; dy < 20; ++dy)
      for (int dx = 0; dx < 20; ++dx) ++counts[image.pixel(x + dx, y + dy) & 0xFFFFFFu];
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
  }
  static QRgb Rgb(view::Rgb c) { return qRgb(c.r, c.g, c.b) & 0xFFFFFFu; }

 private Q_SLOTS:

  void measureDrawSaveAndReopen() {
    FrameFixture f(true, "model=220;liveTotal=6000;live=500");
    CLumarestView* view = f.frame->View();
    view->StartTimer();
    QVERIFY(f.Run(Cmd::kConnect));
    QVERIFY(f.Run(Cmd::kStart));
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
    QVERIFY(f.WaitForStop(20000));
    QCOMPARE(int64_t(f.doc.captureInfo.last + 1), int64_t{6000});
    QVERIFY(view->verticalScrollBar()->isEnabled());
    // The only message was the refused close.
    QCOMPARE(f.prompter.Texts(), std::vector<std::string>{link::kMsgCannotCloseWhileRunning});

    const auto measured = Records(f.doc.captureInfo);
    const QString file = QString::fromStdString((f.temp / "live.VKD").string());
    f.frame->chooseSaveFile = [file](const QString&) { return file; };
    QVERIFY(f.frame->Run(Cmd::kSaveAs));
    QVERIFY(f.Run(Cmd::kDisconnect));
    f.frame->chooseOpenFile = [file] { return file; };
    QVERIFY(f.frame->Run(Cmd::kOpen));
    const auto reopened = Records(f.doc.captureInfo);
    QCOMPARE(reopened.size(), measured.size());
    // The file keeps each record's code word (the instrument addresses are not stored).
    for (size_t i = 0; i < measured.size(); ++i) QCOMPARE(reopened[i].code, measured[i].code);
  }

  // One record per block: the records a frame mark names were drawn in
  // earlier ticks, in their plain direction colours. The tick after the mark
  // hands the view the decoder's request, and the live picture shows those
  // cells in the mark's colours (grey for a good frame, magenta for a bad one).
  void modbusMarksRedrawTheirCells() {
    FrameFixture f(true, "model=220;protocol=4;live=1;liveTotal=320");
    CLumarestView* view = f.frame->View();
    QVERIFY(f.Run(Cmd::kConnect));
    QVERIFY(f.Run(Cmd::kStart));
    link::CMonitor* monitor = f.frame->Monitor();
    QVERIFY(monitor != nullptr);

    // The test runs the polling's steps itself, looking at the picture around each.
    int requests = 0, recoloured = 0, bad = 0;
    bool started = false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
      const bool measuring = f.frame->Measuring();
      started = started || measuring;
      if (started && !measuring) break;
      const link::ModbusMarks& marks = monitor->decoder.marks;
      link::ModbusRedraws pending;
      if (marks.dir[0].state != 0) pending.sd = marks.dir[0].remembered;
      if (marks.dir[1].state != 0) pending.rd = marks.dir[1].remembered;
      QImage before;
      if (measuring && pending.Any()) before = view->viewport()->grab().toImage();
      f.frame->Worker()->Submit({.work = [monitor] { monitor->MonitorTick(); }});
      QVERIFY(f.WaitForLink());
      if (!before.isNull()) {
        // The request arrives as the decoder recorded it, with real indices.
        QVERIFY(view->LastModbusRedraws() == pending);
        ++requests;
        const QImage after = view->viewport()->grab().toImage();
        QCOMPARE(after.devicePixelRatio(), 1.0);
        const view::ViewLayout& l = view->Core().layout();
        QCOMPARE(view->Core().options().displayMode, 0);
        for (int d = 0; d < 2; ++d) {
          for (int32_t r : d == 0 ? pending.sd : pending.rd) {
            if (r < 0) continue;
            const uint32_t code = f.doc.captureInfo.ring[r].code;
            const uint32_t kind = code >> 28, frame = code >> 25 & 7;
            if (kind != (d == 0 ? capture::kKindSdData : capture::kKindRdData)) continue;
            if (frame != link::kModbusGoodFrame && frame != link::kModbusBadFrame) continue;
            // Continuous live drawing puts record r in cell r.
            QVERIFY(r < l.visibleCells);
            const int x = l.dataX + r % l.cellsPerRow * l.cellWidth;
            const int y = r / l.cellsPerRow * l.rowHeight + l.topMargin +
                          (d == 0 ? 0 : l.secondLineOffset);
            const QRgb plain = Rgb(d == 0 ? view::colors::kSdBack : view::colors::kRdBack);
            const QRgb marked = Rgb(frame == link::kModbusGoodFrame ? view::colors::kGreyBack
                                                                    : view::colors::kModbusMarkBack);
            QCOMPARE(CellBackground(after, x, y), marked);
            if (CellBackground(before, x, y) == plain) {
              ++recoloured;
              if (frame == link::kModbusBadFrame) ++bad;
            }
          }
        }
      }
      QTest::qWait(1);
    }
    QVERIFY(started && !f.frame->Measuring());
    QCOMPARE(int64_t(f.doc.captureInfo.last + 1), int64_t{320});
    QVERIFY2(requests >= 30, qPrintable(QString::number(requests)));
    QVERIFY2(recoloured >= 10, qPrintable(QString::number(recoloured)));
    QVERIFY(bad >= 1);
    QVERIFY(f.prompter.messages.empty());
  }

  void stopCommandEndsTheMeasurement() {
    FrameFixture f(true, "model=120;liveTotal=1000000;live=200");
    f.frame->View()->StartTimer();
    QVERIFY(f.Run(Cmd::kConnect));
    QVERIFY(f.Run(Cmd::kStart));
    QVERIFY(QTest::qWaitFor([&] { return f.doc.captureInfo.last >= 400; }, 10000));
    QVERIFY(f.Run(Cmd::kStop));
    QVERIFY(f.WaitForStop(5000));
    f.frame->UpdateCommandUi();
    QVERIFY(f.frame->Action(Cmd::kStart)->isEnabled());
    QVERIFY(f.frame->Action(Cmd::kSave)->isEnabled());
  }

  void startNeedsTheAutomaticSaveFolder() {
    FrameFixture f(true, "model=120");
    f.context.options.autoSaveEnable = 1;
    f.context.options.autoSaveFolder = (f.temp / "deleted").string();
    f.frame->View()->StartTimer();
    QVERIFY(f.Run(Cmd::kConnect));
    QVERIFY(f.Run(Cmd::kStart));
    // Refused at once: no start waits for the polling.
    QVERIFY(!f.frame->Monitor()->Pending());
    QVERIFY(!f.frame->Measuring());
    QCOMPARE(f.prompter.Texts(), std::vector<std::string>{"自動ファイル保存先が存在しません"});
    QCOMPARE(f.prompter.messages[0].caption, std::string("メッセージ"));
  }

  void unplugDuringAMeasurementIsReportedOnce() {
    FrameFixture f(true, "model=220;live=100");
    f.frame->View()->StartTimer();
    QVERIFY(f.Run(Cmd::kConnect));
    QVERIFY(f.Run(Cmd::kStart));
    QVERIFY(QTest::qWaitFor([&] { return f.doc.captureInfo.last >= 300; }, 10000));
    sim::BusDevice().Unplug();
    QVERIFY(QTest::qWaitFor([&] { return !f.prompter.messages.empty(); }, 10000));
    // Many more polling steps after the failure add no message.
    const uint64_t ticks = f.frame->Worker()->TicksRun();
    QVERIFY(QTest::qWaitFor([&] { return f.frame->Worker()->TicksRun() >= ticks + 30; }, 30000));
    QCoreApplication::processEvents();
    QCOMPARE(f.prompter.Texts(), std::vector<std::string>{"アナライザーとの通信に失敗しました"});
    QVERIFY(f.doc.captureInfo.last >= 300);
  }
};

namespace {
RegisterSuite<LiveTest> registered;
}

}  // namespace lmr::ui::test

#include "LiveTest.moc"
