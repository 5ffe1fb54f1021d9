// The main window: enable rules in each working state, options read and
// written with their ranges, closing rules, and connecting to the simulated
// instrument.
#include <QMenu>
#include <QSettings>
#include <QTest>

#include "Suites.h"
#include "UiFixture.h"
#include "app/ProgramOptions.h"
#include "app/ui/QtPlatform.h"
#include "link/ConnectSequence.h"
#include "view/ui/CLumarestView.h"
#include "view/ui/CVkStatusBar.h"

namespace lmr::ui::test {

using app::Cmd;

class MainFrameTest : public QObject {
  Q_OBJECT

 private:
  // UpdateCommandUi runs before each read so that the flag reflects the state the test has just
  // set up.
  static bool Enabled(FrameFixture& f, Cmd cmd) {
    f.frame->UpdateCommandUi();
    return f.frame->Action(cmd)->isEnabled();
  }

 private Q_SLOTS:
  void enableRulesFollowTheWorkingState() {
    FrameFixture f(true);
    // No data.
    QVERIFY(Enabled(f, Cmd::kOpen));
    QVERIFY(Enabled(f, Cmd::kConnect));
    QVERIFY(!Enabled(f, Cmd::kSave));
    QVERIFY(!Enabled(f, Cmd::kDisconnect));
    QVERIFY(!Enabled(f, Cmd::kDevicePane));
    QVERIFY(!Enabled(f, Cmd::kCopy));

    // Holding data.
    capture::GeneratorOptions o;
    o.records = 500;
    QVERIFY(f.frame->OpenFile(QString::fromStdString(WriteCapture(f.temp.path(), "a.VKD", o))));
    QVERIFY(f.doc.holdsData);
    QVERIFY(Enabled(f, Cmd::kSave));
    QVERIFY(Enabled(f, Cmd::kSaveAs));
    QVERIFY(Enabled(f, Cmd::kDevicePane));
    QVERIFY(Enabled(f, Cmd::kModelSelect));
    QVERIFY(f.frame->RecentMenu()->isEnabled());

    // Connected and idle.
    QVERIFY(f.Run(Cmd::kConnect));
    QVERIFY(f.frame->Connected());
    QVERIFY(!Enabled(f, Cmd::kOpen));
    QVERIFY(!Enabled(f, Cmd::kConnect));
    QVERIFY(!Enabled(f, Cmd::kModelSelect));
    QVERIFY(Enabled(f, Cmd::kDisconnect));
    QVERIFY(Enabled(f, Cmd::kEnvironment));
    QVERIFY(!f.frame->RecentMenu()->isEnabled());

    // Measuring.
    f.link->runState = link::kRunMeasuring;
    // The command's number goes into the failure text, so a failing loop names the action that
    // stayed enabled.
    for (Cmd cmd : {Cmd::kNew, Cmd::kSave, Cmd::kSaveAs, Cmd::kEnvironment, Cmd::kOpen})
      QVERIFY2(!Enabled(f, cmd), qPrintable(QString::number(static_cast<int>(cmd))));
    QVERIFY(Enabled(f, Cmd::kDisconnect));
    QVERIFY(Enabled(f, Cmd::kHexView));
    // Put back to stopped because the window refuses to close while measuring, which would stop
    // the fixture from closing it.
    f.link->runState = link::kRunStopped;
  }

  void closingIsRefusedWhileMeasuringAndDisconnectsOtherwise() {
    FrameFixture f(true);
    QVERIFY(f.Run(Cmd::kConnect));
    f.link->runState = link::kRunMeasuring;
    // close() returns false while measuring, and the prompter records the refusal text.
    QVERIFY(!f.frame->close());
    QCOMPARE(f.prompter.messages.back().text, std::string(link::kMsgCannotCloseWhileRunning));
    // Run still reports that the command ran, but only the refusal message appears and the link
    // stays connected.
    QVERIFY(f.Run(Cmd::kDisconnect));
    QCOMPARE(f.prompter.messages.back().text, std::string(link::kMsgCannotDisconnectWhileRunning));
    QVERIFY(f.frame->Connected());
    f.link->runState = link::kRunStopped;
    // The instrument leaves remote mode on the link worker; the window closes after it.
    f.frame->close();
    // Closing finishes only after the link worker is done, so the test polls for up to ten seconds
    // instead of checking at once.
    QVERIFY(QTest::qWaitFor([&] { return !f.frame->isVisible(); }, 10000));
    QVERIFY(!f.frame->Connected());
    QCOMPARE(int(f.link->remoteMode), 0);
  }

  void connectingShowsTheLinePanes() {
    FrameFixture f(true);
    CVkStatusBar* bar = f.frame->StatusBar();
    // Pane 8 has zero width until connected, then widens to the line pane width, and shrinks to
    // zero again on disconnect.
    QCOMPARE(bar->Pane(8)->State().width, 0);
    QVERIFY(f.Run(Cmd::kConnect));
    QVERIFY(f.doc.holdsData);
    QCOMPARE(bar->Pane(8)->State().width, status::kLinePaneWidth);
    QCOMPARE(bar->Pane(2)->State().text, settings::ModelName(f.doc.captureInfo.settings.model));
    QVERIFY(f.Run(Cmd::kDisconnect));
    QVERIFY(!f.frame->Connected());
    QCOMPARE(bar->Pane(8)->State().width, 0);
  }

  void doubleClickOnTheRsPaneTogglesTheLine() {
    FrameFixture f(true);
    QVERIFY(f.Run(Cmd::kConnect));
    StatusPane* rs = f.frame->StatusBar()->Pane(9);
    QVERIFY(rs->isVisible());
    const int32_t before = f.doc.lineState[capture::kLineStateRs];
    QTest::mouseDClick(rs, Qt::LeftButton);
    QVERIFY(f.doc.lineState[capture::kLineStateRs] != before);
    // The RS line toggles: after the double-click it is on exactly when it was not on before.
    QCOMPARE(f.doc.lineState[capture::kLineStateRs] == capture::kLineOn,
             before != capture::kLineOn);
    // Other panes do nothing.
    const capture::LineState lines = f.doc.lineState;
    QTest::mouseDClick(f.frame->StatusBar()->Pane(8), Qt::LeftButton);
    QCOMPARE(f.doc.lineState, lines);
  }

  void optionsOutOfRangeAreRepairedAndWrittenBack() {
    // The fixture is built on the heap, and its frame is destroyed at once so that a new frame can
    // be made after the store is filled.
    auto* fixture = new FrameFixture(false);
    fixture->frame.reset();
    fixture->store.ints = {{"ExportLineLength", 5}, {"QmSyncRxFlg", 7}, {"ExportLineOut", 7},
                           {"AutoSaveFileSize", 3}, {"CrcType", 11},    {"HexView", 1}};
    fixture->frame = std::make_unique<CMainFrame>(fixture->prompter, fixture->store, fixture->doc,
                                                  nullptr, fixture->context);
    // The frame's constructor repairs values on reading: the length 5 becomes 10, 7 for the sync
    // flag becomes 1, 3 for the file size becomes 8, and 11 for the CRC type becomes 10.
    QCOMPARE(fixture->context.options.exportLineLength, 10);
    QCOMPARE(fixture->context.options.qmSyncRx, 1);
    QCOMPARE(fixture->context.options.exportLineOut, 0);
    QCOMPARE(fixture->context.options.autoSaveFileSize, 8);
    QCOMPARE(fixture->context.options.crcType, 10);
    fixture->frame->UpdateCommandUi();
    // A stored HexView of 1 shows as a checked action, and running the command unchecks it.
    QVERIFY(fixture->frame->Action(Cmd::kHexView)->isChecked());
    QVERIFY(fixture->frame->Run(Cmd::kHexView));
    // Destroying the frame writes the options back. The repaired values replace the bad ones, and
    // HexView is saved as 0 after the toggle.
    fixture->frame.reset();
    QCOMPARE(fixture->store.ints["ExportLineLength"], int64_t{10});
    QCOMPARE(fixture->store.ints["QmSyncRxFlg"], int64_t{1});
    QCOMPARE(fixture->store.ints["AutoSaveFileSize"], int64_t{8});
    QCOMPARE(fixture->store.ints["CrcType"], int64_t{10});
    QCOMPARE(fixture->store.ints["HexView"], int64_t{0});
    delete fixture;
  }

  void profileLivesUnderTheCompanyKey() {
    QSettingsOptionsStore store;
    store.WriteInt("ExportLineLength", 5);
    store.WriteString("AutoSaveFolder", "/tmp/saves");
    // The store's keys live in the "Settings" group of this organisation and application profile,
    // so a plain QSettings sees them.
    QSettings profile("VornakLMR", "Lumarest");
    QCOMPARE(profile.value("Settings/ExportLineLength").toInt(), 5);
    QCOMPARE(profile.value("Settings/AutoSaveFolder").toString(), QString("/tmp/saves"));
    // A value that is not a number is out of range like any other.
    profile.setValue("Settings/AutoSaveFileSize", "lots");
    profile.sync();
    // The text "lots" cannot be read as a number, so the file size falls back to 8 like any
    // out-of-range value, and the stored length 5 is read as 10.
    QCOMPARE(app::ReadProgramOptions(store).autoSaveFileSize, 8);
    QCOMPARE(app::ReadProgramOptions(store).exportLineLength, 10);
    // A key that was never written gives an empty optional, not zero.
    QVERIFY(!store.ReadInt("NoSuchValue").has_value());
  }

  void openingABadFileKeepsTheWindowUsable() {
    FrameFixture f(false);
    const auto bad = f.temp / "bad.VKD";
    {
      // The file is only short plain text, so opening it has to fail while reading.
      std::FILE* out = std::fopen(bad.c_str(), "wb");
      std::fputs("not a capture", out);
      std::fclose(out);
    }
    f.frame->OpenFile(QString::fromStdString(bad.string()));
    QVERIFY(!f.prompter.messages.empty());
    QVERIFY(f.doc.captureInfo.Empty());
    // After the failed open there is no capture, so saving stays disabled.
    QVERIFY(!f.frame->Action(Cmd::kSave)->isEnabled());
  }
};

namespace {
RegisterSuite<MainFrameTest> registered;
}

}  // namespace lmr::ui::test

#include "MainFrameTest.moc"
