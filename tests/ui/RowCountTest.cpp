// The frame-mode row count on the view's worker: the first screen is painted
// before it, the count that arrives equals a count made on the spot, scrolling
// while it runs is served with every row, and a new layout, another file or
// closing the window while it runs leave nothing behind.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

#include "Suites.h"
#include "UiFixture.h"
#include "view/ui/CLumarestView.h"

namespace lmr::ui::test {

namespace {

std::filesystem::path Write(FrameFixture& f, const std::string& name, int32_t protocol,
                            int64_t records) {
  capture::GeneratorOptions o;
  o.protocol = protocol;
  o.records = records;
  o.seed = 11;
  return WriteCapture(f.temp.path(), name, o);
}

// Opens `file` in frame mode; the count is left running.
bool OpenFrame(FrameFixture& f, const std::filesystem::path& file) {
  f.doc.settings.displayMode = view::kFrameMode;
  return f.frame->OpenFile(QString::fromStdString(file.string()));
}

// The rows of the view's capture counted at once, for the view's layout.
view::RowIndex CountedNow(const view::DataView& core, const capture::CaptureInfo& info) {
  view::RowIndex rows;
  rows.Reset(core.options().displayMode, view::RuleForCapture(info), view::FrameCodesOf(info),
             core.layout().cellsPerRow);
  rows.CountRows(info);
  return rows;
}

bool WaitForCount(CLumarestView* view) {
  return QTest::qWaitFor([view] { return !view->Core().RowCountPending(); }, 60000);
}

}  // namespace

class RowCountTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void firstScreenBeforeTheCountWhichThenEqualsAnImmediateCount_data() {
    QTest::addColumn<int>("protocol");
    for (auto [name, protocol] : {std::pair{"async", settings::kAsync},
                                  std::pair{"spi", settings::kSpi},
                                  std::pair{"i2c", settings::kI2c},
                                  std::pair{"modbus", settings::kModbus}})
      QTest::addRow("%s", name) << int(protocol);
  }
  void firstScreenBeforeTheCountWhichThenEqualsAnImmediateCount() {
    QFETCH(int, protocol);
    FrameFixture f;
    CLumarestView* view = f.frame->View();
    QVERIFY(OpenFrame(f, Write(f, "c.VKD", protocol, 400000)));
    // The count is only taken on this thread, so it is still pending here.
    QVERIFY(view->Core().RowCountPending());
    QVERIFY(!view->verticalScrollBar()->isEnabled());
    QCOMPARE(view->Core().topIndex(), f.doc.captureInfo.first);
    const QImage early = view->viewport()->grab().toImage();
    QVERIFY(view->Core().RowCountPending());
    QVERIFY(view->Core().lastVisibleIndex() > f.doc.captureInfo.first);

    QVERIFY(WaitForCount(view));
    QVERIFY(!view->RowCountRunning());
    const view::RowIndex expected = CountedNow(view->Core(), f.doc.captureInfo);
    QVERIFY(expected.totalRows() > view->Core().layout().rowsPerScreen);
    QCOMPARE(view->Core().totalRows(), expected.totalRows());
    QCOMPARE(view->Core().rows().checkpointCount(), expected.checkpointCount());
    // The first screen is the one the whole index draws.
    QCOMPARE(view->viewport()->grab().toImage(), early);
    QVERIFY(view->verticalScrollBar()->isEnabled());
    QCOMPARE(int64_t{view->verticalScrollBar()->maximum()},
             expected.totalRows() + 1 - view->Core().layout().rowsPerScreen);
  }

  // Keys pressed before the count arrived are served with the whole index:
  // the same top as a view that counted at once.
  void scrollingWhileCountingWaitsForTheCount_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("request");
    QTest::addRow("ctrl+end") << int(Qt::Key_End) << int(view::ScrollRequest::kBottom);
    QTest::addRow("page down") << int(Qt::Key_PageDown) << int(view::ScrollRequest::kPageDown);
  }
  void scrollingWhileCountingWaitsForTheCount() {
    QFETCH(int, key);
    QFETCH(int, request);
    FrameFixture f;
    CLumarestView* view = f.frame->View();
    QVERIFY(OpenFrame(f, Write(f, "c.VKD", settings::kAsync, 300000)));
    QVERIFY(view->Core().RowCountPending());
    QKeyEvent press(QEvent::KeyPress, key,
                    key == Qt::Key_End ? Qt::ControlModifier : Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QVERIFY(!view->Core().RowCountPending());
    QVERIFY(view->Core().topIndex() != f.doc.captureInfo.first);

    view::DataView counted(f.doc.captureInfo);
    counted.LayoutForCapture(view->Core().options(), view->viewport()->width(),
                             view->viewport()->height());
    QVERIFY(!counted.RowCountPending());
    counted.Scroll(static_cast<view::ScrollRequest>(request));
    QCOMPARE(view->Core().topIndex(), counted.topIndex());
  }

  // A count made for a layout that was replaced is never taken.
  void aCountForAReplacedLayoutIsRefused() {
    FrameFixture f;
    QVERIFY(OpenFrame(f, Write(f, "c.VKD", settings::kAsync, 20000)));
    view::DataView core(f.doc.captureInfo);
    core.SetDeferredRowCount(true);
    core.LayoutForCapture(f.frame->View()->Core().options(), 1200, 700);
    QVERIFY(core.RowCountPending());
    std::unique_ptr<view::RowCountJob> stale = core.TakeRowCountJob();
    QVERIFY(stale != nullptr);
    core.LayoutForCapture(f.frame->View()->Core().options(), 600, 700);
    stale->Run();
    QVERIFY(!core.AdoptRowCount(std::move(*stale)));
    QVERIFY(core.RowCountPending());
    std::unique_ptr<view::RowCountJob> fresh = core.TakeRowCountJob();
    fresh->Run();
    QVERIFY(core.AdoptRowCount(std::move(*fresh)));
    QCOMPARE(core.totalRows(), CountedNow(core, f.doc.captureInfo).totalRows());
    QVERIFY(core.TakeRowCountJob() == nullptr);

    // Continuous rows cost nothing to count: never deferred.
    view::ViewOptions continuous = core.options();
    continuous.displayMode = view::kContinuousMode;
    core.LayoutForCapture(continuous, 1200, 700);
    QVERIFY(!core.RowCountPending());
    QVERIFY(core.totalRows() > 0);
  }

  // A relayout while a count runs stops it and counts again: the rows taken
  // are the whole count of the new layout. Stopping when no count runs
  // changes nothing.
  void relayoutWhileCountingTakesTheNewCountWhole() {
    FrameFixture f;
    CLumarestView* view = f.frame->View();
    QVERIFY(OpenFrame(f, Write(f, "c.VKD", settings::kAsync, 600000)));
    QVERIFY(view->RowCountRunning());
    view->OnUpdate(Hint::kRelayout);
    QVERIFY(view->RowCountRunning());
    QVERIFY(WaitForCount(view));
    const view::RowIndex expected = CountedNow(view->Core(), f.doc.captureInfo);
    QVERIFY(expected.complete());
    QVERIFY(view->Core().rows() == expected);
    QVERIFY(view->verticalScrollBar()->isEnabled());

    view->StopRowCount();
    QApplication::processEvents();
    QVERIFY(!view->RowCountRunning());
    QVERIFY(!view->Core().RowCountPending());
    QVERIFY(view->Core().rows() == expected);
    QVERIFY(view->verticalScrollBar()->isEnabled());
  }

  // Another file, a new document or the window closing while a count runs:
  // the worker is waited for before the records change or go, and the rows
  // are those of the capture shown.
  void anotherFileOrClosingWhileCounting() {
    auto f = std::make_unique<FrameFixture>();
    const auto big = Write(*f, "big.VKD", settings::kAsync, 600000);
    const auto small = Write(*f, "small.VKD", settings::kSpi, 30000);
    CLumarestView* view = f->frame->View();
    QVERIFY(OpenFrame(*f, big));
    QVERIFY(view->RowCountRunning());
    QVERIFY(OpenFrame(*f, small));
    QVERIFY(WaitForCount(view));
    QCOMPARE(view->Core().totalRows(), CountedNow(view->Core(), f->doc.captureInfo).totalRows());

    QVERIFY(OpenFrame(*f, big));
    QVERIFY(view->RowCountRunning());
    QVERIFY(f->frame->Run(app::Cmd::kNew));
    QVERIFY(!view->RowCountRunning());
    QVERIFY(f->doc.captureInfo.Empty());
    QApplication::processEvents();  // a stale "done" must change nothing
    QCOMPARE(view->Core().totalRows(), 0);

    QVERIFY(OpenFrame(*f, big));
    QVERIFY(view->RowCountRunning());
    f.reset();  // the window and its view go while the worker walks
    QApplication::processEvents();
  }
};

namespace {
RegisterSuite<RowCountTest> registered;
}  // namespace

}  // namespace lmr::ui::test

#include "RowCountTest.moc"
