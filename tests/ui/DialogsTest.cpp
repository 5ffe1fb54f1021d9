// The model selection, environment settings and version box, the status pane
// widget, and the command line.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "Suites.h"
#include "UiFixture.h"
#include "app/ModelSelection.h"
#include "app/ui/CAboutDlg.h"
#include "app/ui/CConfigDlg.h"
#include "app/ui/CLumarestApp.h"
#include "app/ui/CModelSelectDlg.h"
#include "status/ui/CDockDeviceView.h"
#include "support/Process.h"

namespace lmr::ui::test {

using app::Cmd;

class DialogsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void modelWithoutButtonClosesWithoutAsking() {
    lmr::test::ScriptedPrompter prompter;
    // For model 22A the dialog has no selected button (-1); accepting closes it without a prompt
    // and keeps 22A.
    CModelSelectDlg dialog(settings::kModel22A, prompter);
    QCOMPARE(dialog.Selection(), -1);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.ChosenModel(), settings::kModel22A);
    QVERIFY(prompter.messages.empty());
  }

  void cancelledConfirmationKeepsTheDialogOpen() {
    lmr::test::ScriptedPrompter prompter;
    CModelSelectDlg dialog(settings::kModel12A, prompter);
    dialog.show();
    QCOMPARE(dialog.Selection(), 1);
    // Choosing button 0 and then cancelling the prompt keeps the dialog open with the new choice.
    // The second accept closes it, and button 0 gives model 10A.
    dialog.Button(0)->click();
    prompter.answers = {platform::Answer::Cancel};
    dialog.accept();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.Selection(), 0);
    QCOMPARE(prompter.messages.size(), size_t{1});
    QCOMPARE(prompter.messages[0].text, std::string(app::kMsgModelChange));
    QCOMPARE(prompter.messages[0].caption, std::string("確認"));
    QCOMPARE(prompter.messages[0].icon, platform::Icon::Information);
    dialog.accept();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.ChosenModel(), settings::kModel10A);
  }

  void sameModelClosesWithoutResetting() {
    FrameFixture f;
    f.doc.settings.baudRate = 38400;
    // Accepting with the model unchanged keeps the set baud rate and shows no prompt.
    WhenShown<CModelSelectDlg>([](CModelSelectDlg* d) { d->accept(); });
    QVERIFY(f.frame->Run(Cmd::kModelSelect));
    QCOMPARE(f.doc.settings.baudRate, 38400);
    QVERIFY(f.prompter.messages.empty());
  }

  void confirmedModelChangeResetsTheSettings() {
    FrameFixture f;
    f.doc.settings.ResetToDefaults(settings::kModel12A);
    f.doc.settings.baudRate = 38400;
    f.doc.settings.timers[0].setValue = 5;
    WhenShown<CModelSelectDlg>([](CModelSelectDlg* d) {
      d->Button(0)->click();
      d->accept();
    });
    QVERIFY(f.frame->Run(Cmd::kModelSelect));
    QCOMPARE(f.prompter.messages.size(), size_t{1});
    settings::MeasurementSettings expected;
    expected.ResetToDefaults(settings::kModel10A);
    QCOMPARE(f.doc.settings.model, settings::kModel10A);
    // After a confirmed change every setting, including the baud rate and timer value set
    // beforehand, must equal a fresh set of 10A defaults.
    QVERIFY(f.doc.settings == expected);
  }

  void environmentDialogKeepsValuesUntilOk() {
    app::ProgramOptions start;
    start.autoSaveEnable = 1;
    start.autoSaveFolder = "/old";
    start.autoSaveFileSize = 16;
    start.qmSyncTx = 1;
    {
      CConfigDlg dialog(start);
      // A file size of 16 selects index 4, and the dialog's values equal the options it was given
      // until something is changed.
      QCOMPARE(dialog.FileSizeBox()->currentIndex(), 4);
      QVERIFY(dialog.AutoSaveBox()->isChecked());
      QVERIFY(dialog.SyncTxBox()->isChecked());
      QVERIFY(!dialog.SyncRxBox()->isVisibleTo(&dialog));
      QCOMPARE(dialog.Tabs()->tabText(0), QString("ファイル"));
      QCOMPARE(dialog.Tabs()->tabText(1), QString("リモート"));
      QVERIFY(dialog.Values() == start);
    }
    {
      CConfigDlg dialog(start);
      // Index to size pairs, in addition to index 4 for 16 shown above: 0→1, 1→2, 2→4, 3→8, 5→32.
      const std::pair<int, int> sizes[] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {5, 32}};
      for (auto [index, size] : sizes) {
        dialog.FileSizeBox()->setCurrentIndex(index);
        QCOMPARE(dialog.Values().autoSaveFileSize, size);
      }
      // The chooseFolder hook replaces the folder dialog. Its returned path is shown at once, and
      // an empty result counts as cancelled.
      dialog.chooseFolder = [](const QString&) { return QString("/new/place"); };
      dialog.ChangeFolder();
      QCOMPARE(dialog.FolderLabel()->text(), QString("/new/place"));
      dialog.AutoSaveBox()->click();
      QCOMPARE(dialog.Values().autoSaveEnable, 0);
      // A chooser that is cancelled keeps the folder.
      dialog.chooseFolder = [](const QString&) { return QString(); };
      dialog.ChangeFolder();
      QCOMPARE(dialog.Values().autoSaveFolder, std::string("/new/place"));
    }
  }

  void environmentCancelDiscardsAndOkStores() {
    FrameFixture f;
    f.context.options.autoSaveFolder = "/kept";
    // A rejected dialog must leave the stored folder as it was, even after ChangeFolder picked
    // another.
    WhenShown<CConfigDlg>([](CConfigDlg* d) {
      d->chooseFolder = [](const QString&) { return QString("/discarded"); };
      d->ChangeFolder();
      d->reject();
    });
    QVERIFY(f.frame->Run(Cmd::kEnvironment));
    QCOMPARE(f.context.options.autoSaveFolder, std::string("/kept"));
    WhenShown<CConfigDlg>([](CConfigDlg* d) {
      d->LibraryButton(app::DeviceLibrary::kFile)->click();
      d->LibraryPathEdit()->setText("/opt/ftdi/libftd2xx.so");
      d->accept();
    });
    QVERIFY(f.frame->Run(Cmd::kEnvironment));
    QCOMPARE(f.context.options.deviceLibrary, app::DeviceLibrary::kFile);
    QCOMPARE(f.context.options.deviceLibraryPath, std::string("/opt/ftdi/libftd2xx.so"));
    // The libftdi1 backend is offered too, and the choice is stored at once.
    WhenShown<CConfigDlg>([](CConfigDlg* d) {
      QVERIFY(d->LibraryButton(app::DeviceLibrary::kFile)->isChecked());
      d->LibraryButton(app::DeviceLibrary::kLibftdi)->click();
      d->accept();
    });
    QVERIFY(f.frame->Run(Cmd::kEnvironment));
    QCOMPARE(f.context.options.deviceLibrary, app::DeviceLibrary::kLibftdi);
    // The choice is checked both in the context and by reading the program options back from the
    // fixture's store.
    QCOMPARE(app::ReadProgramOptions(f.store).deviceLibrary, app::DeviceLibrary::kLibftdi);
  }

  void versionTexts() {
    // The version and the description are joined with "-", and the dash is dropped when either one
    // is empty.
    QCOMPARE(VersionText("0.1.0", "v0.1-3-gabc"), QString("バージョン 0.1.0-v0.1-3-gabc"));
    QCOMPARE(VersionText("0.1.0", ""), QString("バージョン 0.1.0"));
    QCOMPARE(VersionText("", "gabc"), QString("バージョン gabc"));
    CAboutDlg about;
    QVERIFY(about.VersionLabel()->text().startsWith("バージョン " LMR_VERSION "-"));
    QCOMPARE(about.windowTitle(), QString("バージョン情報 Lumarest"));
  }

  void qtDialogsSpeakJapanese() {
    // Skips when Qt's Japanese translation file is absent, because the button text then stays
    // untranslated.
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm"))
      QSKIP("Qt's translations (qt6-translations-l10n) are not installed");
    QVERIFY(InstallQtJapanese(*QCoreApplication::instance()));
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QString("キャンセル"));
  }

  // The open dialog names a folder and an unknown file type in Japanese and
  // shows each modification time whole.
  void fileDialogSpeaksJapaneseAndShowsWholeDates() {
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm"))
      QSKIP("Qt's translations (qt6-translations-l10n) are not installed");
    QVERIFY(InstallQtJapanese(*QCoreApplication::instance()));
    lmr::test::TempDir dir;
    std::filesystem::create_directory(dir / "captures");
    {
      const char bytes[] = {0, 1, 2, 3, char(0xFF), 0, 7};
      std::ofstream(dir / "a.VKD", std::ios::binary).write(bytes, sizeof bytes);
    }
    QFileDialog dialog(nullptr, "開く", QString::fromStdString(dir.path().string()));
    // The non-native dialog is needed so that its "treeView" child exists for the test to inspect.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(640, 400);
    dialog.show();
    auto* tree = dialog.findChild<QTreeView*>("treeView");
    QVERIFY(tree != nullptr);
    QAbstractItemModel* model = tree->model();
    // The file-system model fills in asynchronously, so QTRY_COMPARE waits for the folder and the
    // file to appear.
    QTRY_COMPARE(model->rowCount(tree->rootIndex()), 2);
    QStringList types;
    for (int row = 0; row < 2; ++row) {
      // Column 2 holds the type and column 3 the modification time. The date column must be at
      // least as wide as the full date text.
      types << model->index(row, 2, tree->rootIndex()).data().toString();
      const QString date = model->index(row, 3, tree->rootIndex()).data().toString();
      QVERIFY(!date.isEmpty());
      QTRY_VERIFY2(tree->header()->sectionSize(3) >= tree->fontMetrics().horizontalAdvance(date),
                   qPrintable(date));
    }
    types.sort();
    QCOMPARE(types, QStringList({"フォルダ", "不明"}));
  }

  void commandLine() {
    StartRequest r = ParseCommandLine({"lumarest", "--simulate", "/data/demo.VKD"});
    QVERIFY(r.error.isEmpty());
    QVERIFY(r.simulate);
    QCOMPARE(r.file, QString("/data/demo.VKD"));
    // More than one file argument, or an unknown option, must produce an error.
    QVERIFY(!ParseCommandLine({"lumarest", "a.VKD", "b.VKD"}).error.isEmpty());
    QVERIFY(!ParseCommandLine({"lumarest", "--no-such-option"}).error.isEmpty());
    QVERIFY(!ParseCommandLine({"lumarest"}).simulate);
  }

  // `--help` and `--version` are answered on standard output with success,
  // also where no display can be reached.
  void helpAndVersionAnswerWithoutADisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    // Forcing xcb with DISPLAY unset leaves the program no display to open. The environment is
    // restored before any comparison, so a failed check cannot leave it changed.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("DISPLAY");
    const lmr::test::ProcessResult help = lmr::test::RunProcess(LMR_PROGRAM_PATH, {"--help"});
    const lmr::test::ProcessResult version = lmr::test::RunProcess(LMR_PROGRAM_PATH, {"--version"});
    qputenv("QT_QPA_PLATFORM", platform);
    if (!display.isEmpty()) qputenv("DISPLAY", display);
    QCOMPARE(help.code, 0);
    // The help text must list each option and the file argument.
    for (const char* option : {"--simulate", "--dialog", "--print-to-pdf", "--page", "--screenshot",
                               "--version", "[file]"})
      QVERIFY2(help.out.find(option) != std::string::npos, option);
    // The paper both ways of printing start on.
    QVERIFY(help.out.find("default A4") != std::string::npos);
    QCOMPARE(version.code, 0);
    // The version output, trimmed, must be exactly "lumarest" followed by the build's version.
    QCOMPARE(QString::fromStdString(version.out).trimmed(), QString("lumarest " LMR_VERSION));
    QVERIFY(ParseCommandLine({"lumarest", "-h"}).help);
    QVERIFY(ParseCommandLine({"lumarest", "--version", "a.VKD"}).version);
  }

  void statusPaneRebuildsAndRefreshesChangedCellsOnly() {
    capture::CaptureInfo info;
    capture::GeneratorOptions o;
    o.protocol = settings::kSpi;
    o.records = 100;
    capture::GenerateCapture(info, o);
    // The line table is built before Rebuild, which reads it from the capture's settings.
    info.settings.BuildLineTable(0);
    CDockDeviceView pane;
    pane.Rebuild(info);
    QTreeWidget* tree = pane.Tree();
    QCOMPARE(tree->headerItem()->text(0), QString("項目"));
    QCOMPARE(tree->headerItem()->text(1), QString("値"));
    // The pane has six top-level rows; the received-count row and row 3 each have one child.
    QCOMPARE(tree->topLevelItemCount(), 6);
    QTreeWidgetItem* received = tree->topLevelItem(2);
    QCOMPARE(received->text(0), QString("受信数"));
    QCOMPARE(received->childCount(), 1);
    QCOMPARE(tree->topLevelItem(3)->childCount(), 1);  // only "OE"

    // Counts itemChanged signals. A refresh with nothing changed emits none, and a change in
    // received1 emits exactly one.
    QSignalSpy changed(tree, &QTreeWidget::itemChanged);
    pane.Refresh();
    QCOMPARE(changed.count(), 0);
    info.device.etc.received1 = info.device.etc.received1 + 5;
    pane.Refresh();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(received->child(0)->text(1), QString::number(info.device.etc.received1));
    QCOMPARE(received->child(0)->toolTip(0), QString("受信数"));
  }
};

namespace {
// A namespace-scope object, so its constructor runs before main.
RegisterSuite<DialogsTest> registered;
}

}  // namespace lmr::ui::test

#include "DialogsTest.moc"
