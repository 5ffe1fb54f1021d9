// The logic-analyzer view in the main window: the view switch with its enable
// rule and check mark, and the widget's buttons, slider, keys and wheel.
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include "Suites.h"
#include "UiFixture.h"
#include "logic/ui/CLogiAnaView.h"
#include "view/ui/CLumarestView.h"

namespace lmr::ui::test {

using app::Cmd;

class LogicViewTest : public QObject {
  Q_OBJECT

 private:
  // Writes a 300-record capture with logic data for the given model into the fixture's temp folder
  // and opens it in the window. The file name carries the model number, so opening the same model
  // twice rewrites and reopens the same file.
  static bool Open(FrameFixture& f, int32_t model) {
    capture::GeneratorOptions o;
    o.records = 300;
    o.model = model;
    o.logic = true;
    const auto file = WriteCapture(f.temp.path(), "logic" + std::to_string(model) + ".VKD", o);
    return f.frame->OpenFile(QString::fromStdString(file.string()));
  }

 private Q_SLOTS:
  void theSwitchNeedsAQm32aCaptureWithSamples() {
    FrameFixture f;
    f.frame->resize(1000, 700);
    QVERIFY(Open(f, settings::kModel22A));
    // The 22A capture carries bit 0 of its flags, and still the switch must stay disabled and Run
    // must refuse it.
    QVERIFY((f.doc.captureInfo.captureFlags & 1) != 0);
    f.frame->UpdateCommandUi();
    QVERIFY(!f.frame->Action(Cmd::kLogicView)->isEnabled());
    QVERIFY(!f.frame->Run(Cmd::kLogicView));

    QVERIFY(Open(f, settings::kModel32A));
    f.frame->UpdateCommandUi();
    QVERIFY(f.frame->Action(Cmd::kLogicView)->isEnabled());
    QVERIFY(!f.frame->Action(Cmd::kLogicView)->isChecked());
    QVERIFY(f.frame->Run(Cmd::kLogicView));
    QVERIFY(f.frame->LogicViewShown());
    // QCOMPARE needs both sides to be of one type, so the logic view pointer is cast to the
    // QWidget pointer that centralWidget returns.
    QCOMPARE(f.frame->centralWidget(), static_cast<QWidget*>(f.frame->LogicView()));
    QVERIFY(f.frame->Action(Cmd::kLogicView)->isChecked());
    // The data view is only hidden while the logic view is central, and it becomes the central
    // widget again on the next toggle.
    QVERIFY(f.frame->View()->isHidden());

    QVERIFY(f.frame->Run(Cmd::kLogicView));
    QCOMPARE(f.frame->centralWidget(), static_cast<QWidget*>(f.frame->View()));
    QVERIFY(!f.frame->Action(Cmd::kLogicView)->isChecked());

    // Opening another capture shows the data view again.
    QVERIFY(f.frame->Run(Cmd::kLogicView));
    QVERIFY(Open(f, settings::kModel32A));
    QVERIFY(!f.frame->LogicViewShown());
    QCOMPARE(f.frame->centralWidget(), static_cast<QWidget*>(f.frame->View()));
  }

  void buttonsSliderKeysAndWheelDriveTheView() {
    FrameFixture f;
    f.frame->resize(1000, 700);
    QVERIFY(Open(f, settings::kModel32A));
    QVERIFY(f.frame->Run(Cmd::kLogicView));
    CLogiAnaView* v = f.frame->LogicView();
    auto& m = v->Model();
    // A freshly shown model starts with its trigger a quarter of the way into the logic samples.
    QCOMPARE(m.Trigger(), capture::kLogicSampleCount / 4);
    QVERIFY(v->M1Button()->isEnabled());
    v->ZoomSlider()->setValue(7);
    QCOMPARE(m.Zoom(), 7);
    // At zoom 7 the visible count is (width − 100) / 20; a view 900 pixels wide would show 40.
    QCOMPARE(m.Visible(), (v->width() - 100) / 20);
    v->ZoomSlider()->setValue(4);

    const int start = m.Position();
    QTest::keyClick(v, Qt::Key_Right);
    QCOMPARE(m.Position(), start + 10);
    // One wheel notch toward the user (angle −120) moves the position back by the same 10 that
    // Right moved it forward.
    QWheelEvent back(QPointF(300, 300), v->mapToGlobal(QPointF(300, 300)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v, &back);
    QCOMPARE(m.Position(), start);

    QTest::mouseClick(v->M1Button(), Qt::LeftButton);
    QCOMPARE(m.State(), logic::MarkerState::kM1Active);
    // Pressing M1 puts the marker at start + 10 while the position stays at start. Shift+Right
    // then moves only the marker, by 10.
    QCOMPARE(m.M1(), start + 10);
    QTest::keyClick(v, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(m.M1(), start + 20);
    QCOMPARE(m.Position(), start);
    QTest::mouseClick(v->M2Button(), Qt::LeftButton);
    QCOMPARE(m.State(), logic::MarkerState::kM2Active);
    QTest::keyClick(v, Qt::Key_Left);
    // With M2 active, plain Left leaves M2 at start + 19, one below M1.
    QCOMPARE(m.M2(), start + 19);
    QVERIFY(!v->grab().isNull());

    // The wheel does nothing while a measurement runs.
    v->measuring = [] { return true; };
    // The same wheel event is sent again, and the measuring callback now answers true, so the
    // position must not move.
    QApplication::sendEvent(v, &back);
    QCOMPARE(m.Position(), start);
  }
};

namespace {
// The unnamed namespace keeps this object's name local to the file, so other suites can use the
// same name.
RegisterSuite<LogicViewTest> registered;
}

}  // namespace lmr::ui::test

#include "LogicViewTest.moc"
