// A measurement is never dropped without asking: "新規作成", "開く", "接続",
// "アプリケーションの終了" and closing the window ask whether to save records
// that are in no file, and save, discard or cancel as answered; after the
// measurement the view shows its newest rows; a new measurement is untitled.
#include <QScrollBar>
#include <QTest>

#include "Suites.h"
#include "UiFixture.h"
#include "app/ProgramOptions.h"
#include "capture/CaptureFile.h"
#include "view/ui/CLumarestView.h"
#include "view/ui/CVkStatusBar.h"

namespace lmr::ui::test {

using app::Cmd;
using platform::Answer;

namespace {
constexpr const char* kLive = "model=220;liveTotal=2000;live=500";
constexpr int32_t kMeasured = 2000;
}  // namespace

class UnsavedCaptureTest : public QObject {
  Q_OBJECT

 private:
  // Connects, measures until the instrument ends the measurement and stays
  // connected.
  static bool Measure(FrameFixture& f) {
    f.frame->View()->StartTimer();
    if (!f.Run(Cmd::kConnect) || !f.frame->Connected()) return false;
    if (!f.Run(Cmd::kStart) || !QTest::qWaitFor([&] { return f.frame->Measuring(); }))
      return false;
    return f.WaitForStop(20000) && f.doc.captureInfo.last + 1 == kMeasured;
  }

  // Capture files in `folder` whose names begin with `prefix`.
  static int CaptureFiles(const std::filesystem::path& folder, const std::string& prefix = "") {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.path().extension() == ".VKD" && e.path().filename().string().starts_with(prefix)) ++n;
    return n;
  }

  // The questions asked so far.
  static int Questions(const FrameFixture& f) {
    int n = 0;
    for (const auto& m : f.prompter.messages)
      if (m.text == "無題 への変更を保存しますか?" && m.buttons == platform::Buttons::YesNoCancel &&
          m.caption == platform::kCaptionConfirm)
        ++n;
    return n;
  }

 private Q_SLOTS:

  void cancelKeepsTheMeasurementForEveryCommand() {
    FrameFixture f(true, kLive);
    QVERIFY(Measure(f));
    const QString other = QString::fromStdString(
        WriteCapture(f.temp.path(), "other.VKD", capture::GeneratorOptions{}).string());
    f.frame->chooseOpenFile = [other] { return other; };

    f.prompter.answers = {Answer::Cancel};
    f.frame->Run(Cmd::kNew);
    QCOMPARE(Questions(f), 1);
    QCOMPARE(f.doc.captureInfo.last + 1, kMeasured);

    f.prompter.answers = {Answer::Cancel};
    QVERIFY(!f.frame->close());
    QCOMPARE(Questions(f), 2);
    QVERIFY2(f.frame->Connected(), "a cancelled close keeps the instrument too");

    f.prompter.answers = {Answer::Cancel};
    f.frame->Action(Cmd::kExit)->trigger();
    QCOMPARE(Questions(f), 3);
    QVERIFY(f.frame->isVisible());

    QVERIFY(f.Run(Cmd::kDisconnect));
    QVERIFY(!f.frame->Connected());
    f.prompter.answers = {Answer::Cancel};
    f.frame->Run(Cmd::kOpen);
    QCOMPARE(Questions(f), 4);
    QVERIFY(f.frame->windowTitle().startsWith("無題"));

    f.prompter.answers = {Answer::Cancel};
    f.Run(Cmd::kConnect);
    QCOMPARE(Questions(f), 5);
    QVERIFY(!f.frame->Connected());
    QCOMPARE(f.doc.captureInfo.last + 1, kMeasured);
    QVERIFY(f.doc.HasUnsavedRecords());
  }

  void discardDropsTheMeasurementWithoutAFile() {
    FrameFixture f(true, kLive);
    QVERIFY(Measure(f));
    f.frame->UpdateCommandUi();
    QCOMPARE(f.frame->StatusBar()->IdleText(), QString("接続中  2000 レコード"));
    f.prompter.answers = {Answer::No};
    QVERIFY(f.frame->Run(Cmd::kNew));
    QCOMPARE(Questions(f), 1);
    QVERIFY(f.doc.captureInfo.Empty());
    QCOMPARE(CaptureFiles(f.temp.path()), 0);
    // Nothing left to ask about: the window closes once the instrument has
    // left remote mode.
    f.frame->close();
    QVERIFY(QTest::qWaitFor([&] { return !f.frame->isVisible(); }));
    QCOMPARE(Questions(f), 1);
  }

  void saveWritesTheMeasurementBeforeTheWindowCloses() {
    FrameFixture f(true, kLive);
    QVERIFY(Measure(f));
    const auto file = f.temp / "kept.VKD";
    // Yes, then the save dialog cancelled: nothing was saved, so nothing closes.
    f.prompter.answers = {Answer::Yes};
    QVERIFY(!f.frame->close());
    QVERIFY(!std::filesystem::exists(file));

    f.frame->chooseSaveFile = [&file](const QString&) { return QString::fromStdString(file.string()); };
    f.prompter.answers = {Answer::Yes};
    f.frame->close();
    QVERIFY(QTest::qWaitFor([&] { return !f.frame->isVisible(); }));
    QCOMPARE(Questions(f), 2);
    QVERIFY(!f.frame->Connected());
    lmr::test::ScriptedPrompter quiet;
    capture::CaptureInfo read;
    QCOMPARE(capture::ReadCaptureFile(file, read, quiet).status, capture::CaptureReadStatus::kOk);
    QCOMPARE(read.last + 1, kMeasured);
  }

  // A new measurement begins a new capture in no file: the title says so,
  // as the save question does.
  void titleIsUntitledOnceANewMeasurementStarts() {
    FrameFixture f(true, kLive);
    QVERIFY(Measure(f));
    const auto file = f.temp / "live1.VKD";
    f.frame->chooseSaveFile = [&file](const QString&) {
      return QString::fromStdString(file.string());
    };
    QVERIFY(f.frame->Run(Cmd::kSaveAs));
    QCOMPARE(f.frame->windowTitle(), QString("live1.VKD - Lumarest"));
    QVERIFY(f.Run(Cmd::kStart));
    QTRY_COMPARE(f.frame->windowTitle(), QString("無題 - Lumarest"));
    QVERIFY(f.WaitForStop(20000));
    QCOMPARE(f.frame->windowTitle(), QString("無題 - Lumarest"));
  }

  void afterStopTheViewStaysOnTheNewestRows() {
    FrameFixture f(true, "model=220;liveTotal=30000;live=3000");
    CLumarestView* view = f.frame->View();
    view->StartTimer();
    QVERIFY(f.Run(Cmd::kConnect));
    QVERIFY(f.Run(Cmd::kStart));
    QVERIFY(QTest::qWaitFor([&] { return f.frame->Measuring(); }));
    QVERIFY(f.WaitForStop(30000));
    QScrollBar* bar = view->verticalScrollBar();
    QVERIFY(QTest::qWaitFor([&] { return !view->RowCountRunning() && bar->isEnabled(); }));
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(view->Core().topIndex() != f.doc.captureInfo.first);
  }

  void automaticSaveChunksCountAsSaved() {
    FrameFixture f(true, kLive);
    f.context.options.autoSaveEnable = 1;
    f.context.options.autoSaveFolder = f.temp.path().string();
    QVERIFY(Measure(f));
    // The last chunk is written by a worker after the stop.
    QTRY_VERIFY_WITH_TIMEOUT(CaptureFiles(f.temp.path(), "LmrAuto_") > 0, 10000);
    QVERIFY(f.Run(Cmd::kNew));
    QCOMPARE(Questions(f), 0);
    QVERIFY(f.doc.captureInfo.Empty());
  }
};

namespace {
RegisterSuite<UnsavedCaptureTest> registered;
}

}  // namespace lmr::ui::test

#include "UnsavedCaptureTest.moc"
