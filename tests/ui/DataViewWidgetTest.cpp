// The data view widget on generated captures: scrolling by keys and bar in
// every protocol and display mode, mouse selection, copy, hexadecimal display,
// the control-line display rule and the wheel while measuring.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "Suites.h"
#include "UiFixture.h"
#include "settings/ui/CQmParameterDlg.h"
#include "settings/ui/SettingsCommand.h"
#include "view/ui/CLumarestView.h"

namespace lmr::ui::test {

using app::Cmd;

namespace {

// Repaints the viewport at once, then handles pending events, so that layout, scroll-bar and
// queued updates have settled before a test reads the view's core state.
void Paint(CLumarestView* view) {
  view->viewport()->repaint();
  QApplication::processEvents();
}

// Grabs the viewport only after a paint, so the image shows the current options; QImage equality
// compares pixels, so a rendering change shows up as inequality.
QImage Picture(CLumarestView* view) {
  Paint(view);
  return view->viewport()->grab().toImage();
}

// The centre of visible cell `cell`.
QPoint CellCentre(const view::ViewLayout& l, int cell) {
  // Column is cell % cellsPerRow and row is cell / cellsPerRow. For example, with 16 cells per
  // row, cell 18 gives column 2 and row 1: x = dataX + 2 * cellWidth + cellWidth / 2, y =
  // rowHeight + 10. The point is 10 pixels below the row's top, not at half the row height.
  return QPoint(l.dataX + (cell % l.cellsPerRow) * l.cellWidth + l.cellWidth / 2,
                (cell / l.cellsPerRow) * l.rowHeight + 10);
}

// Opens a generated capture in the given display mode.
void Open(FrameFixture& f, int32_t protocol, int displayMode, bool lineStates, int64_t records) {
  capture::GeneratorOptions o;
  o.protocol = protocol;
  o.records = records;
  o.lineStates = lineStates;
  o.seed = 7;
  // Set before OpenFile is called; the tests rely on the file opening in this display mode.
  f.doc.settings.displayMode = displayMode;
  const auto file = WriteCapture(f.temp.path(), "capture.VKD", o);
  // A failed QVERIFY returns only from Open, not from the calling test, so the caller goes on with
  // its next statement.
  QVERIFY(!file.empty());
  QVERIFY(f.frame->OpenFile(QString::fromStdString(file.string())));
  Paint(f.frame->View());
  // Frame rows are counted on a worker after the first screen.
  CLumarestView* view = f.frame->View();
  // qWaitFor keeps processing events while it polls for up to 60000 ms. totalRows and the
  // end-of-capture checks are only valid once the worker has finished counting.
  QVERIFY(QTest::qWaitFor([view] { return !view->Core().RowCountPending(); }, 60000));
}

}  // namespace

class DataViewWidgetTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Four protocols times two display modes give eight rows, named for example "spi frame".
  void scrollsToBothEndsInEveryProtocolAndMode_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("mode");
    for (auto [name, protocol] : {std::pair{"async", settings::kAsync},
                                  {"spi", settings::kSpi},
                                  {"i2c", settings::kI2c},
                                  {"modbus", settings::kModbus}}) {
      QTest::addRow("%s continuous", name) << int(protocol) << view::kContinuousMode;
      QTest::addRow("%s frame", name) << int(protocol) << view::kFrameMode;
    }
  }

  void scrollsToBothEndsInEveryProtocolAndMode() {
    QFETCH(int, protocol);
    QFETCH(int, mode);
    FrameFixture f;
    Open(f, protocol, mode, false, 20000);
    CLumarestView* view = f.frame->View();
    const auto& info = f.doc.captureInfo;
    QCOMPARE(view->Core().topIndex(), info.first);
    QVERIFY(view->Core().totalRows() > view->Core().layout().rowsPerScreen);
    QScrollBar* bar = view->verticalScrollBar();
    QCOMPARE(bar->value(), 0);

    // Ctrl+End must show the last record on the last row, with the bar at its maximum.
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    Paint(view);
    QCOMPARE(view->Core().lastVisibleIndex(), info.last);
    QCOMPARE(bar->value(), bar->maximum());
    // Further line-downs stay at the end.
    const int32_t bottomTop = view->Core().topIndex();
    // At the bottom, a line-down must not move the top index past the last full screen.
    QTest::keyClick(view, Qt::Key_Down);
    Paint(view);
    QCOMPARE(view->Core().topIndex(), bottomTop);

    QTest::keyClick(view, Qt::Key_PageUp);
    Paint(view);
    QVERIFY(view->Core().topIndex() != bottomTop);
    // Page Up first moves away from the end, so Ctrl+Home is tested from a position other than the
    // bottom.
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    Paint(view);
    QCOMPARE(view->Core().topIndex(), info.first);
    QCOMPARE(bar->value(), 0);

    // The bar moves the view: a page down, then the thumb dragged to the end.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    Paint(view);
    QVERIFY(view->Core().topIndex() != info.first);
    // After a bar action, the bar's value must equal the position the core computes for the new
    // top.
    QCOMPARE(bar->value(), int(view->Core().UpdateScrollBar().position));
    // The thumb is placed first, and SliderMove is then triggered, as a drag would do, so the move
    // reaches the view as a slider action and not only as a value change.
    bar->setSliderPosition(bar->maximum());
    bar->triggerAction(QAbstractSlider::SliderMove);
    Paint(view);
    QCOMPARE(view->Core().lastVisibleIndex(), info.last);
  }

  void dragSelectsOneDirectionAndCopyTakesItsBytes() {
    FrameFixture f;
    Open(f, settings::kAsync, view::kContinuousMode, false, 5000);
    CLumarestView* view = f.frame->View();
    const auto& l = view->Core().layout();
    const auto& map = view->Core().cellMap();
    // The first and a later SD data cell on the screen, and an RD cell after the first.
    int first = -1, later = -1, rd = -1;
    // first is the first kind-16 cell. later is overwritten by each kind-16 cell more than three
    // cells past first. rd is set only once first exists. For example, with kind 16 at cells 2, 3,
    // 7 and 9 and kind 32 at 5: first = 2, rd = 5, later = 7, and the loop breaks at 7.
    for (int c = 0; c < l.visibleCells; ++c) {
      if (map[static_cast<size_t>(c)].kind == 16) {
        if (first < 0)
          first = c;
        else if (c > first + 3)
          later = c;
      }
      if (first >= 0 && rd < 0 && map[static_cast<size_t>(c)].kind == 32) rd = c;
      if (later >= 0 && rd >= 0) break;
    }
    QVERIFY(first >= 0 && later > first && rd > first);

    QWidget* vp = view->viewport();
    // Over an RD cell the selection does not grow.
    QTest::mousePress(vp, Qt::LeftButton, {}, CellCentre(l, first));
    QTest::mouseMove(vp, CellCentre(l, rd));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, CellCentre(l, rd));
    QCOMPARE(view->Core().selection().endCell, first);

    QTest::mousePress(vp, Qt::LeftButton, {}, CellCentre(l, first));
    // The drag passes through a midpoint, so the selection grows over several moves before the
    // release.
    QTest::mouseMove(vp, CellCentre(l, (first + later) / 2));
    QTest::mouseMove(vp, CellCentre(l, later));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, CellCentre(l, later));
    const view::DataSelection sel = view->Core().selection();
    QCOMPARE(sel.state, view::kSelectionSd);
    QCOMPARE(sel.startCell, first);
    QCOMPARE(sel.endCell, later);
    // The Copy action's enabled state is refreshed only by UpdateCommandUi, so it is called before
    // the state is checked.
    f.frame->UpdateCommandUi();
    QVERIFY(f.frame->Action(Cmd::kCopy)->isEnabled());

    std::vector<uint8_t> expected;
    // Walks the records from startIndex with NextIndex up to and including endIndex, keeping the
    // low byte of Hi for each SD data record. The loop stops only on reaching endIndex exactly.
    for (int32_t i = sel.startIndex;; i = capture::NextIndex(i)) {
      if (capture::Kind(f.doc.captureInfo, i) == capture::kKindSdData)
        expected.push_back(capture::Hi(f.doc.captureInfo, i) & 0xFF);
      if (i == sel.endIndex) break;
    }
    // Each copied byte becomes one buffer cell with code 1 and the byte as its operand. The
    // clipboard text holds one space-separated token per byte.
    QVERIFY(f.frame->Run(Cmd::kCopy));
    QCOMPARE(f.context.copyBuffer.count, int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      QCOMPARE(int(f.context.copyBuffer.cells[i].code), 1);
      QCOMPARE(f.context.copyBuffer.cells[i].operand, expected[i]);
    }
    QCOMPARE(QApplication::clipboard()->text().split(' ').size(), int(expected.size()));
    // Copy ends the selection, so after the next command-UI update Copy is disabled again.
    QVERIFY(!view->Core().selection().Active());
    f.frame->UpdateCommandUi();
    QVERIFY(!f.frame->Action(Cmd::kCopy)->isEnabled());
  }

  // The view's copy and the transmit page's paste share one copy buffer: the
  // copied bytes become the pasted entry's cells, without the check-code
  // range an earlier copy on the page carried.
  void copiedBytesPasteIntoTransmitEntries() {
    FrameFixture f;
    Open(f, settings::kAsync, view::kContinuousMode, false, 5000);
    StoreExampleMessages(f.doc.settings);
    // The handler is registered before Run opens the dialog. If copyRow is not negative, the
    // page's own copy is taken from that row first. Then each listed row is selected and pasted
    // into, in order, and OK is pressed.
    const auto pasteInto = [&f](std::vector<int> rows, int copyRow) {
      WhenShown<CQmParameterDlg>([rows, copyRow](CQmParameterDlg* d) {
        d->ShowTab(CQmParameterDlg::kTx);
        CTabQmParaTx* page = d->TxTab();
        if (copyRow >= 0) {
          page->List()->selectRow(copyRow);
          page->findChild<QPushButton*>("copy")->click();
        }
        for (int row : rows) {
          page->List()->selectRow(row);
          page->findChild<QPushButton*>("paste")->click();
        }
        d->Button("ok")->click();
      });
      QVERIFY(f.frame->Run(Cmd::kInstrumentSettings));
    };
    // A copy on the page of the example with a CRC (cells 0 to 5 checked).
    const auto crcMessage = settings::TxEntryCells(f.doc.settings, 2);
    // A copy of entry 2's cells, kept before any paste, to compare with entry 7 at the end.
    const std::vector<settings::DataCell> example(crcMessage.begin(), crcMessage.end());
    // A page copy of entry 2, pasted into entry 7, brings along the checked range that ends at
    // cell 5.
    pasteInto({7}, 2);
    QCOMPARE(f.doc.settings.txEntries[7].crcEnd, 5);

    CLumarestView* view = f.frame->View();
    const auto& l = view->Core().layout();
    const auto& map = view->Core().cellMap();
    std::vector<int> sd;
    // Takes the first six kind-16 cells on screen as the drag's first and last points; the test
    // needs the screen to show at least six.
    for (int c = 0; c < l.visibleCells && sd.size() < 6; ++c)
      if (map[static_cast<size_t>(c)].kind == 16) sd.push_back(c);
    QCOMPARE(sd.size(), size_t{6});
    QWidget* vp = view->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, CellCentre(l, sd.front()));
    QTest::mouseMove(vp, CellCentre(l, sd.back()));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, CellCentre(l, sd.back()));
    const view::DataSelection sel = view->Core().selection();
    std::vector<settings::DataCell> copied;
    for (int32_t i = sel.startIndex;; i = capture::NextIndex(i)) {
      if (capture::Kind(f.doc.captureInfo, i) == capture::kKindSdData)
        copied.push_back({1, static_cast<uint8_t>(capture::Hi(f.doc.captureInfo, i) & 0xFF)});
      if (i == sel.endIndex) break;
    }
    QCOMPARE(copied.size(), size_t{6});
    QVERIFY(f.frame->Run(Cmd::kCopy));

    // Pasted twice: the buffer stays as it is.
    pasteInto({4, 9}, -1);
    for (int row : {4, 9}) {
      const auto cells = settings::TxEntryCells(f.doc.settings, row);
      QCOMPARE(std::vector<settings::DataCell>(cells.begin(), cells.end()), copied);
      QCOMPARE(f.doc.settings.txEntries[static_cast<size_t>(row)].crcStart, 0);
      QCOMPARE(f.doc.settings.txEntries[static_cast<size_t>(row)].crcEnd, 0);
    }
    // The entries the view's copy was not pasted into are as they were.
    const auto kept = settings::TxEntryCells(f.doc.settings, 7);
    QCOMPARE(std::vector<settings::DataCell>(kept.begin(), kept.end()), example);
  }

  void hexViewRedrawsTheCells() {
    FrameFixture f;
    Open(f, settings::kAsync, view::kContinuousMode, false, 2000);
    CLumarestView* view = f.frame->View();
    const QImage characters = Picture(view);
    // Running the hex-view command once turns the option on in the context, in the view's options
    // and in the action's checked state. Running it again must restore identical pixels.
    QVERIFY(f.frame->Run(Cmd::kHexView));
    QVERIFY(f.context.options.hexView);
    QVERIFY(view->Core().options().hexView);
    QVERIFY(f.frame->Action(Cmd::kHexView)->isChecked());
    QVERIFY(Picture(view) != characters);
    QVERIFY(f.frame->Run(Cmd::kHexView));
    QCOMPARE(Picture(view), characters);
  }

  void controlLineDisplayNeedsLineStates() {
    FrameFixture f;
    // Without line states the command is disabled, Run reports false, and the display flag stays
    // off.
    Open(f, settings::kAsync, view::kContinuousMode, false, 2000);
    f.frame->UpdateCommandUi();
    QVERIFY(!f.frame->Action(Cmd::kControlLines)->isEnabled());
    QVERIFY(!f.frame->Run(Cmd::kControlLines));
    QVERIFY(!f.context.controlLineDisplay);

    // Open is called again on the same fixture and rewrites capture.VKD, this time with line
    // states.
    Open(f, settings::kAsync, view::kContinuousMode, true, 2000);
    f.frame->UpdateCommandUi();
    QVERIFY(f.frame->Action(Cmd::kControlLines)->isEnabled());
    // The row height is read before the display is turned on; the control-line display must make
    // rows taller.
    const int plainRow = f.frame->View()->Core().layout().rowHeight;
    QVERIFY(f.frame->Run(Cmd::kControlLines));
    QVERIFY(f.context.controlLineDisplay);
    QVERIFY(f.frame->Action(Cmd::kControlLines)->isChecked());
    QVERIFY(f.frame->View()->Core().layout().rowHeight > plainRow);

    // A capture without line monitoring switches the display off again.
    Open(f, settings::kAsync, view::kContinuousMode, false, 2000);
    QVERIFY(!f.context.controlLineDisplay);
  }

  void wheelScrollsExceptWhileMeasuring() {
    FrameFixture f(true);
    Open(f, settings::kAsync, view::kContinuousMode, false, 20000);
    CLumarestView* view = f.frame->View();
    // Sends a wheel event straight to the viewport, with the vertical angle delta given and no
    // pixel delta. A delta of -120 is one notch downward.
    auto wheel = [view](int delta) {
      const QPointF at(100, 100);
      QWheelEvent e(at, view->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(view->viewport(), &e);
      Paint(view);
    };
    const int32_t top = view->Core().topIndex();
    wheel(-120);
    QVERIFY(view->Core().topIndex() != top);
    const int32_t moved = view->Core().topIndex();
    // While the link reports measuring, a wheel notch must leave the top index unchanged.
    f.link->runState = link::kRunMeasuring;
    wheel(-120);
    QCOMPARE(view->Core().topIndex(), moved);
    f.link->runState = link::kRunStopped;
    // After stopping, one notch up undoes the single notch that moved the view, and returns the
    // top to where it started.
    wheel(120);
    QCOMPARE(view->Core().topIndex(), top);
  }

  void saveAndReopenGiveTheSameRecords() {
    FrameFixture f;
    Open(f, settings::kModbus, view::kFrameMode, false, 3000);
    // info is a reference to the document's capture, so after the reopen it reads the reloaded
    // records.
    const auto& info = f.doc.captureInfo;
    std::vector<capture::CaptureRecord> before;
    for (int32_t i = info.first; i <= info.last; ++i) before.push_back(info.ring[i]);
    const QString copy = QString::fromStdString((f.temp / "copy.VKD").string());
    // The save and open choosers are replaced by lambdas returning the same path, so no file
    // dialog appears.
    f.frame->chooseSaveFile = [copy](const QString&) { return copy; };
    QVERIFY(f.frame->Run(Cmd::kSaveAs));
    // New must leave the capture empty, so the later comparison can only pass on records loaded
    // from the saved file.
    QVERIFY(f.frame->Run(Cmd::kNew));
    QVERIFY(f.doc.captureInfo.Empty());
    f.frame->chooseOpenFile = [copy] { return copy; };
    QVERIFY(f.frame->Run(Cmd::kOpen));
    QCOMPARE(int64_t(info.last - info.first + 1), int64_t(before.size()));
    for (size_t k = 0; k < before.size(); ++k) {
      const auto& r = info.ring[info.first + static_cast<int32_t>(k)];
      QCOMPARE(r.code, before[k].code);
      QCOMPARE(r.address, before[k].address);
    }
    QVERIFY(f.frame->windowTitle().startsWith("copy.VKD"));
  }
};

namespace {
// A namespace-scope object, so its constructor runs before main.
RegisterSuite<DataViewWidgetTest> registered;
}

}  // namespace lmr::ui::test

#include "DataViewWidgetTest.moc"
