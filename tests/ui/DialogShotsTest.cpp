// The dialogs a screenshot run opens by name.
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "Suites.h"
#include "UiFixture.h"
#include "app/ui/CLumarestApp.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/DialogShots.h"
#include "settings/ui/CDockTxView.h"

namespace lmr::ui::test {

class DialogShotsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void commandLineNamesAndTabs() {
    // The dialog argument is a name with an optional ":tab". Without a tab it gives 0; an unknown
    // name, a non-numeric or negative tab, and an empty value are rejected.
    StartRequest r = ParseCommandLine({"lumarest", "--dialog", "environment:2", "a.VKD"});
    QVERIFY(r.error.isEmpty());
    QCOMPARE(r.dialog, QString("environment"));
    QCOMPARE(r.dialogTab, 2);
    r = ParseCommandLine({"lumarest", "--dialog", "environment"});
    QCOMPARE(r.dialogTab, 0);
    for (const char* bad : {"no-such-dialog", "environment:x", "environment:-1", ""})
      QVERIFY2(!ParseCommandLine({"lumarest", "--dialog", bad}).error.isEmpty(), bad);
  }

  // The transmit pane shows the example messages, the fourth with its break.
  void transmitPaneShowsTheExamples() {
    QVERIFY(ParseCommandLine({"lumarest", "--transmit-pane", "a.VKD"}).transmitPane);
    QVERIFY(!ParseCommandLine({"lumarest", "a.VKD"}).transmitPane);
    FrameFixture f;
    f.frame->show();
    // Fills and shows the transmit pane. Entry 2 has 9 cells with a checked range ending at cell
    // 5, rows 0 to 3 show text in column 1, and row 4 is empty.
    ShowTransmitPaneShot(*f.frame);
    QVERIFY(f.frame->TxPane()->isVisible());
    QCOMPARE(f.doc.settings.txEntries[2].count, int16_t(9));
    QCOMPARE(f.doc.settings.txEntries[2].crcEnd, int16_t(5));
    for (int row = 0; row < 4; ++row)
      QVERIFY(!f.frame->TxPane()->List()->item(row, 1)->text().isEmpty());
    QVERIFY(f.frame->TxPane()->List()->item(4, 1)->text().isEmpty());
  }

  // Every name builds its dialog over a frame, on the tab asked for.
  void everyNameBuildsItsDialog() {
    FrameFixture f(true);
    for (const QString& name : DialogShotNames()) {
      // Each name comes from DialogShotNames, so FindDialogShot is expected to find it. Tab 1 is
      // asked for, and unique_ptr deletes each dialog before the next is built. The tab index is
      // checked only for dialogs that have a QTabWidget.
      std::unique_ptr<QDialog> dialog((*FindDialogShot(name))(*f.frame, 1));
      QVERIFY2(dialog != nullptr, qPrintable(name));
      QCOMPARE(dialog->parentWidget(), static_cast<QWidget*>(f.frame.get()));
      if (auto* tabs = dialog->findChild<QTabWidget*>()) QCOMPARE(tabs->currentIndex(), 1);
    }
  }
};

namespace {
RegisterSuite<DialogShotsTest> registered;
}

}  // namespace lmr::ui::test

#include "DialogShotsTest.moc"
