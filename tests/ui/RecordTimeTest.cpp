// The status bar's record times: the time of the record under the pointer,
// a selection's first time, span and byte rate for small captures whose
// times are worked out by hand, "no time" for SPI without idle items, and
// the checkpoints built on a worker that is stopped and started again as the
// capture changes, never while a measurement writes it.
#include <QApplication>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>

#include "Suites.h"
#include "UiFixture.h"
#include "capture/CaptureFile.h"
#include "search/RecordFixture.h"
#include "view/RecordTimes.h"
#include "view/ui/CLumarestView.h"

namespace lmr::ui::test {

using namespace lmr::test::rec;
using lmr::test::kFormat7E2;
using lmr::test::Line;
using lmr::test::Records;

namespace {

// A capture file holding exactly `records` under `line`.
std::filesystem::path WriteRecords(const std::filesystem::path& folder, const std::string& name,
                                   const Line& line, const Records& records) {
  lmr::test::ScriptedPrompter prompter;
  capture::CaptureInfo info;
  capture::GeneratorOptions gen;
  gen.protocol = line.protocol;
  gen.records = 0;
  capture::GenerateCapture(info, gen);
  capture::Clear(info);
  for (uint32_t code : records.codes) capture::Append(info, code, 0);
  capture::FinishBatch(info);
  line.ApplyTo(info.settings);
  info.saveFirst = info.first;
  info.saveLast = info.last;
  const auto path = folder / name;
  return capture::WriteCaptureFile(path, info, prompter) ? path : std::filesystem::path();
}

// Where the view drew the record at ring index `index` (the middle of its
// cell); the view is painted first so that its cells are known.
QPoint CellOf(CLumarestView* view, int32_t index) {
  view->viewport()->grab();
  const view::DataView& core = view->Core();
  const view::ViewLayout& l = core.layout();
  for (int cell = 0; cell < std::min(l.visibleCells, view::kCellMapSize); ++cell) {
    if (core.cellMap()[static_cast<size_t>(cell)].index != index) continue;
    const QPoint p(l.dataX + cell % l.cellsPerRow * l.cellWidth + l.cellWidth / 2,
                   cell / l.cellsPerRow * l.rowHeight + l.rowHeight / 2);
    return core.CellAt(p.x(), p.y()) == cell ? p : QPoint(-1, -1);
  }
  return {-1, -1};
}

void Mouse(CLumarestView* view, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &event);
}

void Hover(CLumarestView* view, QPoint at) { Mouse(view, QEvent::MouseMove, at, Qt::NoButton); }

void Select(CLumarestView* view, QPoint from, QPoint to) {
  Mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
  Mouse(view, QEvent::MouseMove, to, Qt::LeftButton);
  Mouse(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

QString TimeText(CLumarestView* view) { return view->TimePane()->text(); }

bool WaitForTimes(CLumarestView* view) {
  return QTest::qWaitFor([view] { return view->TimePane()->Times() != nullptr; }, 60000);
}

// A stamp, three characters sent back to back, then the other side answers
// after 0.25 s, and twice more after another 0.999 s.
Records StampedAsync() {
  return Records()
      .Add(StampRecords({.format = 2, .month = 0x05, .day = 0x01, .hour = 0x12}))  // 0..3
      .Add({Sd('A'), Sd('B'), Sd('C')})                                            // 4..6
      .Add(Idle(1, 250))                                                           // 7..9
      .Add(Rd('1'))                                                                // 10
      .Add(Idle(1, 999))                                                           // 11..13
      .Add({Rd('2'), Rd('3')});                                                    // 14, 15
}

}  // namespace

}  // namespace lmr::ui::test

Q_DECLARE_METATYPE(lmr::test::Line)
Q_DECLARE_METATYPE(lmr::test::Records)

namespace lmr::ui::test {

class RecordTimeTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The pane's text for the record under the pointer (`from` alone) or a
  // selection from `from` to `to`, worked out by hand from the character
  // time (9600 bit/s: 10 bits 1.0417 ms, 11 bits 1.1458 ms; one bit 0.104 ms
  // of tolerance), the idle items (one unit of tolerance each) and the
  // stamp's hundredths.
  void statusTexts_data() {
    QTest::addColumn<Line>("line");
    QTest::addColumn<Records>("records");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");  // -1: the pointer over `from`
    QTest::addColumn<QString>("text");
    QTest::addRow("pointer on the first character after the stamp")
        << Line{} << StampedAsync() << 4 << -1 << "時刻 05-01 12:00:00.00";
    // 3 characters and 250 ms: 253.125 ms after the stamp, within 11 ms.
    QTest::addRow("pointer on the answer after the idle item")
        << Line{} << StampedAsync() << 10 << -1 << "時刻 05-01 12:00:00.25";
    // Two characters: 2.0833 ms ± 0.104 ms; 2 bytes after the first: 960 ± 51.
    QTest::addRow("selection of characters sent back to back")
        << Line{} << StampedAsync() << 4 << 6
        << "時刻 05-01 12:00:00.00  Δt 0.0021秒  960バイト/秒";
    // 2 characters and 999 ms: 1.0010833 s ± 1.104 ms; 2 / that: 1.99784 ± 0.0022.
    QTest::addRow("selection across an idle item")
        << Line{} << StampedAsync() << 10 << 15
        << "時刻 05-01 12:00:00.25  Δt 1.001秒  1.998バイト/秒";
    // Without a stamp: seconds from the first record; 7E2 takes 11 bits.
    const Records plain = Records().Add({Sd('A'), Sd('B'), Rd('C')});
    const Line sevenE2{.charFormat = kFormat7E2};
    QTest::addRow("7E2 without a stamp") << sevenE2 << plain << 2 << -1 << "時刻 +0.0023秒";
    QTest::addRow("a single selected byte has no rate")
        << sevenE2 << plain << 1 << 1 << "時刻 +0.0011秒  Δt 0.0000秒";
    const Records spi = Records().Add({Sd(1), Sd(2)}).Add(Idle(1, 5)).Add({Sd(3), Sd(4)});
    const Line spiLine{.protocol = settings::kSpi, .baud = 100000};
    // SPI records no clock: the transfers' own time is unknown, so times
    // after one are lower bounds and the rate an upper bound.
    QTest::addRow("SPI with an idle item: a lower bound")
        << spiLine << spi << 5 << -1 << "時刻 >=+0.005秒";
    QTest::addRow("SPI selection: span at least, rate at most")
        << spiLine << spi << 0 << 6 << "時刻 +0.0000秒  Δt >=0.005秒  <=600バイト/秒";
    const Records bare = Records().Add({Sd(1), Sd(2), Rd(3)});
    QTest::addRow("SPI without idle items: no time")
        << spiLine << bare << 1 << -1 << QString(view::kNoTime);
    QTest::addRow("SPI without idle items: no time for a selection either")
        << spiLine << bare << 0 << 1 << QString(view::kNoTime);
  }

  void statusTexts() {
    QFETCH(Line, line);
    QFETCH(Records, records);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, text);
    FrameFixture f;
    CLumarestView* view = f.frame->View();
    const auto file = WriteRecords(f.temp.path(), "t.VKD", line, records);
    QVERIFY(f.frame->OpenFile(QString::fromStdString(file.string())));
    // The pane sits in the window's status bar.
    QCOMPARE(f.frame->statusBar()->findChild<CRecordTimePane*>("RecordTime"), view->TimePane());
    QVERIFY(view->TimePane()->isVisible());

    const QPoint a = CellOf(view, from);
    QVERIFY(a.x() >= 0);
    if (to < 0) {
      // The checkpoints are still being built on their worker: the pane
      // says so, and shows the time once they are there.
      QVERIFY(view->TimePane()->Building());
      Hover(view, a);
      QCOMPARE(TimeText(view), QString(view::kTimeBuilding));
    } else {
      const QPoint b = CellOf(view, to);
      QVERIFY(b.x() >= 0);
      Select(view, a, b);
      QCOMPARE(view->Core().selection().startIndex, from);
      QCOMPARE(view->Core().selection().endIndex, to);
    }
    QTRY_COMPARE(TimeText(view), text);
    QVERIFY(!view->TimePane()->Building());
  }

  // The pointer leaving the cells, or resting on the grid around them, says
  // nothing; a selection speaks until it is cleared, then the pointer again.
  void pointerAndSelectionTakeTurns() {
    FrameFixture f;
    CLumarestView* view = f.frame->View();
    const auto file = WriteRecords(f.temp.path(), "t.VKD", Line{}, StampedAsync());
    QVERIFY(f.frame->OpenFile(QString::fromStdString(file.string())));
    QVERIFY(WaitForTimes(view));
    const QPoint answer = CellOf(view, 10);
    Hover(view, answer);
    QCOMPARE(TimeText(view), QString("時刻 05-01 12:00:00.25"));
    Hover(view, QPoint(1, 1));  // the row labels
    QCOMPARE(TimeText(view), QString());
    Hover(view, answer);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view->viewport(), &leave);
    QCOMPARE(TimeText(view), QString());

    Select(view, CellOf(view, 4), CellOf(view, 6));
    QTRY_COMPARE(TimeText(view), QString("時刻 05-01 12:00:00.00  Δt 0.0021秒  960バイト/秒"));
    Hover(view, answer);  // a selection stays what the pane speaks of
    QCOMPARE(TimeText(view).section("  ", 0, 0), QString("時刻 05-01 12:00:00.00"));
    // A click on the stamp, which is no data, clears it.
    Mouse(view, QEvent::MouseButtonPress, CellOf(view, 0), Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, CellOf(view, 0), Qt::NoButton);
    QVERIFY(!view->Core().selection().Active());
    Hover(view, answer);
    QTRY_COMPARE(TimeText(view), QString("時刻 05-01 12:00:00.25"));
  }

  // A generated capture in a window of the usual size: a selection of one
  // side's bytes along a row shows its span and rate, and the pane is wide
  // enough for all of it. With LMR_SCREENSHOT_DIR set the window's picture
  // is written there (record-time.png).
  void statusBarShowsASelectionsSpan() {
    FrameFixture f;
    CLumarestView* view = f.frame->View();
    capture::GeneratorOptions gen;
    gen.records = 20000;
    const auto file = WriteCapture(f.temp.path(), "demo.VKD", gen);
    QVERIFY(f.frame->OpenFile(QString::fromStdString(file.string())));
    QVERIFY(WaitForTimes(view));
    view->viewport()->grab();
    // The first and the last RXD byte of the second row of cells.
    const view::DataView& core = view->Core();
    const int perRow = core.layout().cellsPerRow;
    int first = -1, last = -1;
    for (int cell = perRow; cell < 2 * perRow; ++cell) {
      if (core.cellMap()[static_cast<size_t>(cell)].kind != capture::kKindRdData * 16) continue;
      if (first < 0) first = cell;
      last = cell;
    }
    QVERIFY(first >= 0 && last > first);
    const auto index = [&](int cell) { return core.cellMap()[static_cast<size_t>(cell)].index; };
    Select(view, CellOf(view, index(first)), CellOf(view, index(last)));
    QTRY_VERIFY(TimeText(view).contains("Δt "));
    QVERIFY(TimeText(view).startsWith("時刻 2020-01-02 "));
    QVERIFY(TimeText(view).endsWith("バイト/秒"));
    CRecordTimePane* pane = view->TimePane();
    QApplication::processEvents();
    QVERIFY(pane->isVisible());
    QVERIFY(pane->width() >= pane->fontMetrics().horizontalAdvance(pane->text()));
    QVERIFY(f.frame->statusBar()->rect().contains(pane->geometry()));

    const QString shots = qEnvironmentVariable("LMR_SCREENSHOT_DIR");
    if (!shots.isEmpty()) QVERIFY(f.frame->grab().save(shots + "/record-time.png", "PNG"));
  }

  // Another file or a new document while the checkpoints are built: the
  // worker is stopped and waited for before the records change, and the
  // checkpoints that arrive are those of the capture shown. Closing the
  // window while it walks leaves nothing behind.
  void anotherCaptureWhileBuilding() {
    auto f = std::make_unique<FrameFixture>();
    CLumarestView* view = f->frame->View();
    capture::GeneratorOptions gen;
    gen.records = 600000;
    const auto big = WriteCapture(f->temp.path(), "big.VKD", gen);
    const auto small = WriteRecords(f->temp.path(), "small.VKD", Line{}, StampedAsync());
    QVERIFY(f->frame->OpenFile(QString::fromStdString(big.string())));
    QVERIFY(view->TimePane()->Building());
    QVERIFY(f->frame->OpenFile(QString::fromStdString(small.string())));
    QVERIFY(WaitForTimes(view));
    QCOMPARE(view->TimePane()->Times()->summary().records, int64_t{16});
    QCOMPARE(view->TimePane()->Times()->summary().stamps, int64_t{1});

    // A relayout (another display mode) builds them again for the same capture.
    f->doc.settings.displayMode = view::kFrameMode;
    view->OnUpdate(Hint::kRelayout);
    QVERIFY(view->TimePane()->Building());
    QVERIFY(WaitForTimes(view));
    QCOMPARE(view->TimePane()->Times()->summary().records, int64_t{16});

    QVERIFY(f->frame->OpenFile(QString::fromStdString(big.string())));
    QVERIFY(view->TimePane()->Building());
    QVERIFY(f->frame->Run(app::Cmd::kNew));
    QVERIFY(WaitForTimes(view));
    QCOMPARE(view->TimePane()->Times()->summary().records, int64_t{0});
    QCOMPARE(TimeText(view), QString());

    QVERIFY(f->frame->OpenFile(QString::fromStdString(big.string())));
    QVERIFY(view->TimePane()->Building());
    f.reset();  // the window and its pane go while the worker walks
    QApplication::processEvents();
  }

  // While a measurement writes the capture nothing builds or reads the
  // checkpoints; once it has ended they are built for what was measured.
  void noTimesWhileMeasuring() {
    FrameFixture f(true, "model=220;liveTotal=6000;live=500");
    CLumarestView* view = f.frame->View();
    view->StartTimer();
    QVERIFY(f.Run(app::Cmd::kConnect));
    QVERIFY(f.Run(app::Cmd::kStart));
    QVERIFY(QTest::qWaitFor([&] { return f.frame->Measuring(); }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return f.doc.captureInfo.last >= 1000 || !f.frame->Measuring(); },
                            10000));
    if (f.frame->Measuring()) {
      QVERIFY(!view->TimePane()->Building());
      QVERIFY(view->TimePane()->Times() == nullptr);
      QCOMPARE(TimeText(view), QString());
    }
    QVERIFY(f.WaitForStop(20000));
    QVERIFY(WaitForTimes(view));
    QCOMPARE(view->TimePane()->Times()->summary().records, int64_t{6000});
  }
};

namespace {
RegisterSuite<RecordTimeTest> registered;
}  // namespace

}  // namespace lmr::ui::test

#include "RecordTimeTest.moc"
