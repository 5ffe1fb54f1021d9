// The export dialog (its checks, messages, options and the file it writes)
// and printing: the print commands and `lumarest --print-to-pdf`.
#include <QApplication>
#include <algorithm>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "Suites.h"
#include "UiFixture.h"
#include "app/ProgramOptions.h"
#include "export/ExportOptions.h"
#include "export/ui/CExport.h"
#include "support/Process.h"
#include "view/ui/CLumarestView.h"
#include "view/ui/CPrintSupport.h"

namespace lmr::ui::test {

using app::Cmd;

namespace {

// A store of `count` SD records 'A' with no file behind it.
void FillStore(capture::CLumarestDoc& doc, int count) {
  // Clearing first makes the store hold exactly `count` records even when it already had some.
  // Every record gets the same value, and setting holdsData marks the document as having data,
  // which the command-enabling checks below depend on.
  capture::Clear(doc.captureInfo);
  for (int i = 0; i < count; ++i) capture::Append(doc.captureInfo, 0x10410000u, 0);
  doc.holdsData = true;
}

// Runs `act` on the export dialog once it is shown.
void WhenExportShown(std::function<void(CExport*)> act) {
  // The zero-delay timer queues `act` instead of running it now, so it fires only once the caller
  // has opened the modal dialog and entered its event loop. activeModalWidget() then returns that
  // dialog.
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<CExport*>(QApplication::activeModalWidget());
    QVERIFY(dialog != nullptr);
    act(dialog);
  });
}

// The PDF's text, one string per page. Run by the tests' own process helper:
// QProcess starts children with a raw clone(), which the thread sanitizer's
// run-time cannot follow.
QStringList PdfPages(const QString& pdf) {
  // Runs pdftotext with -layout and output "-", so the text of every page arrives on standard
  // output.
  const lmr::test::ProcessResult p =
      lmr::test::RunProcess(QStandardPaths::findExecutable("pdftotext").toStdString(),
                            {"-layout", pdf.toStdString(), "-"});
  // pdftotext ends each page with a form feed, so splitting "p1\fp2\f" gives three pieces. The
  // empty last piece is dropped on the next line, which leaves two pages.
  QStringList pages = QString::fromStdString(p.out).split('\f');
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

}  // namespace

// Qt Test runs each private slot as a test, and it feeds each `_data` slot's rows, one run per
// row, to the slot of the same name without the suffix.
class ExportPrintTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:

  // One press of "実行" with the entries of a row: the messages it shows, in
  // order, and whether the file was written.
  void dialogChecks_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("lineLength");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("messages");
    // A value of 0 means the row expects no file. Any other value is the line length the dialog
    // must report after writing.
    QTest::addColumn<int>("writtenLineLength");  // 0: nothing written
    const QString done = exporter::kMsgExportDone;
    QTest::newRow("upper-case TXT") << "OUT.TXT" << "10" << "1" << QStringList{done} << 10;
    QTest::newRow("csv") << "out.Csv" << "10" << "1" << QStringList{done} << 10;
    QTest::newRow(".csv.bak refused")
        << "out.csv.bak" << "10" << "1" << QStringList{exporter::kMsgWrongExtension} << 0;
    QTest::newRow("line length 9")
        << "out.txt" << "9" << "1" << QStringList{exporter::kMsgLineLengthTooSmall} << 0;
    // The line-length entry accepts a 0x prefix as hexadecimal, so "0x10" is read as 16.
    QTest::newRow("line length 0x10") << "out.txt" << "0x10" << "1" << QStringList{done} << 16;
    // A leading zero is read as octal: "012" is 1×8+2 = 10, which is accepted.
    QTest::newRow("line length 012 (octal)")
        << "out.txt" << "012" << "1" << QStringList{done} << 10;
    // Trailing characters after the digits make the whole entry refused rather than read as 12.
    QTest::newRow("line length 12a")
        << "out.txt" << "12a" << "1" << QStringList{exporter::kMsgLineLengthNotNumber} << 0;
    // With 100 records the start must stay below 100, so 100 is refused with a message naming the
    // total. The next row shows that 99 passes.
    QTest::newRow("start 100 of 100")
        << "out.txt" << "10" << "100"
        << QStringList{"出力開始文字位置は全文字数（100）未満です"} << 0;
    QTest::newRow("start 99 of 100") << "out.txt" << "10" << "99" << QStringList{done} << 10;
    QTest::newRow("start 0") << "out.txt" << "10" << "0"
                             << QStringList{exporter::kMsgStartTooSmall} << 0;
    QTest::newRow("start 1x") << "out.txt" << "10" << "1x"
                              << QStringList{exporter::kMsgStartNotNumber} << 0;
    // A missing name does not stop the other checks: both messages appear, in this order. The row
    // below shows that good entries give only the name message.
    QTest::newRow("no file and line length 9")
        << "" << "9" << "1"
        << QStringList{exporter::kMsgNoFileName, exporter::kMsgLineLengthTooSmall} << 0;
    QTest::newRow("no file, entries fine") << "" << "10" << "1"
                                           << QStringList{exporter::kMsgNoFileName} << 0;
  }

  void dialogChecks() {
    QFETCH(QString, file);
    QFETCH(QString, lineLength);
    QFETCH(QString, start);
    QFETCH(QStringList, messages);
    QFETCH(int, writtenLineLength);
    lmr::test::ScriptedPrompter prompter;
    lmr::test::TempDir dir;
    capture::CLumarestDoc doc(prompter);
    FillStore(doc, 100);
    CExport dialog(doc, exporter::ExportOptions{}, 100, prompter);
    dialog.show();
    // An empty entry is kept empty rather than joined to the temporary folder, so the dialog sees
    // no file name at all.
    const QString path =
        file.isEmpty() ? QString() : QString::fromStdString((dir / file.toStdString()).string());
    dialog.FileEdit()->setText(path);
    dialog.LineLengthEdit()->setText(lineLength);
    dialog.StartEdit()->setText(start);
    dialog.ExecuteButton()->click();

    QStringList shown;
    for (const auto& m : prompter.messages) shown << QString::fromStdString(m.text);
    QCOMPARE(shown, messages);
    // Every message uses the information icon. Only the file-name messages carry the caption
    // "Error"; the rest carry "確認".
    for (const auto& m : prompter.messages) {
      QCOMPARE(m.icon, platform::Icon::Information);
      const bool fileMessage =
          m.text == exporter::kMsgNoFileName || m.text == exporter::kMsgWrongExtension;
      QCOMPARE(m.caption, std::string(fileMessage ? "Error" : "確認"));
    }
    QVERIFY(dialog.isVisible());  // "実行" keeps the dialog open
    // Existence is checked only for a non-empty path, so the rows without a file always count as
    // not written.
    const bool written = !path.isEmpty() && std::filesystem::exists(path.toStdString());
    QCOMPARE(written, writtenLineLength != 0);
    // Options() reports the parsed value, not the text typed, for example 16 for "0x10".
    if (written) QCOMPARE(dialog.Options().lineLength, writtenLineLength);
  }

  // The dialog's file is the one `lumarest-cli export` writes with the same
  // options, in both layouts and both file types, with "時刻" (--time) and
  // without (off by default).
  void dialogWritesWhatTheCliWrites_data() {
    QTest::addColumn<int>("displayMode");
    QTest::addColumn<bool>("time");
    QTest::addColumn<QString>("type");
    QTest::newRow("continuous") << 0 << false << "txt";
    QTest::newRow("frame") << 1 << false << "txt";
    QTest::newRow("continuous csv") << 0 << false << "csv";
    QTest::newRow("continuous with time") << 0 << true << "txt";
    QTest::newRow("frame with time") << 1 << true << "txt";
    QTest::newRow("frame csv with time") << 1 << true << "csv";
  }

  void dialogWritesWhatTheCliWrites() {
    QFETCH(int, displayMode);
    QFETCH(bool, time);
    QFETCH(QString, type);
    lmr::test::ScriptedPrompter prompter;
    lmr::test::TempDir dir;
    capture::GeneratorOptions gen;
    // The generated capture has line states, which gives the control-lines option rows to change
    // in the file.
    gen.records = 3000;
    gen.lineStates = true;
    const auto capture = WriteCapture(dir.path(), "run.VKD", gen);
    capture::CLumarestDoc doc(prompter);
    QVERIFY(doc.OpenCapture(capture).Accepted());
    // The display mode is set on the document before the dialog opens: 0 is the continuous layout,
    // 1 the frame layout.
    doc.settings.displayMode = displayMode;

    // The persisted line length of 50 is replaced by the "24" typed below before execution, so the
    // file follows the entry.
    exporter::ExportOptions persisted;
    persisted.lineLength = 50;
    CExport dialog(doc, persisted, 3000, prompter);
    dialog.show();
    // Each file's name in this run: "dialog.txt", "cli.csv"…
    const auto named = [&](const char* stem) { return dir / (stem + ("." + type)).toStdString(); };
    const auto mine = named("dialog");
    dialog.FileEdit()->setText(QString::fromStdString(mine.string()));
    dialog.LineLengthEdit()->setText("24");
    dialog.StartEdit()->setText("7");
    dialog.HalfWidthButton()->click();
    // Clicking a disabled box would leave it unchanged, so its enabled state is asserted before
    // the click turns control lines on.
    QVERIFY(dialog.ControlLinesBox()->isEnabled());
    dialog.ControlLinesBox()->click();
    // Time is off when the dialog opens, so a single click is enough to turn it on.
    QVERIFY(!dialog.TimeBox()->isChecked());
    if (time) dialog.TimeBox()->click();
    dialog.ExecuteButton()->click();
    QCOMPARE(prompter.Texts(), std::vector<std::string>{exporter::kMsgExportDone});
    // The time option is kept as an int, 1 or 0, not as a bool.
    QCOMPARE(dialog.Options().time, time ? 1 : 0);

    const auto theirs = named("cli");
    // The arguments repeat every dialog entry. The display-line mask is written as eight
    // zero-padded hex digits, so a mask of 255 becomes "0x000000ff".
    std::vector<std::string> args = {"export",          capture.string(), theirs.string(),
                                     "--line-length",   "24",             "--start",
                                     "7",               "--half-width",   "--control-lines",
                                     "--display-lines", QString("0x%1").arg(doc.settings.displayLines, 8, 16, QChar('0')).toStdString()};
    // --frame and --time are appended last, in that order, which keeps --time as the final
    // argument for the pop_back below.
    if (displayMode == 1) args.push_back("--frame");
    if (time) args.push_back("--time");
    const lmr::test::ProcessResult cli = lmr::test::RunProcess(LMR_CLI_PATH, args);
    QCOMPARE(cli.code, 0);
    const std::string a = lmr::test::ReadWhole(mine);
    const std::string b = lmr::test::ReadWhole(theirs);
    // Requiring more than 1000 bytes keeps the comparison from passing on two empty or near-empty
    // files.
    QVERIFY(a.size() > 1000);
    // The offset of the first differing byte. If one file is a prefix of the other, it is the
    // shorter file's length.
    const size_t at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
    // On failure the message shows 80 bytes of each file, starting 40 before the difference, or at
    // byte 0 when the difference is within the first 40.
    QVERIFY2(a == b, qPrintable(QString("first difference at byte %1: dialog \"%2\", cli \"%3\"")
                                    .arg(at)
                                    .arg(QString::fromLatin1(a.substr(at > 40 ? at - 40 : 0, 80)))
                                    .arg(QString::fromLatin1(b.substr(at > 40 ? at - 40 : 0, 80)))));
    // The option changes the file: the CLI's file without --time differs.
    if (time) {
      const auto plain = named("plain");
      // Index 2 holds the output path, and pop_back removes "--time", so this run differs from the
      // previous one only in that option.
      args[2] = plain.string();
      args.pop_back();
      QCOMPARE(lmr::test::RunProcess(LMR_CLI_PATH, args).code, 0);
      QVERIFY(lmr::test::ReadWhole(plain) != a);
    }
  }

  void failedExportIsNotReportedAsDone() {
    lmr::test::ScriptedPrompter prompter;
    lmr::test::TempDir dir;
    capture::CLumarestDoc doc(prompter);
    FillStore(doc, 20);
    CExport dialog(doc, exporter::ExportOptions{}, 20, prompter);
    dialog.show();
    // The "no folder" directory is never created, so writing the file must fail.
    const auto target = dir / "no folder" / "out.txt";
    dialog.FileEdit()->setText(QString::fromStdString(target.string()));
    dialog.ExecuteButton()->click();
    // The failure gives exactly one message: a warning that names the path, captioned "確認". No
    // "done" message appears, and the dialog's last result is kFailed.
    QCOMPARE(prompter.messages.size(), size_t{1});
    QVERIFY(prompter.messages[0].text.find("no folder") != std::string::npos);
    QCOMPARE(prompter.messages[0].icon, platform::Icon::Warning);
    QCOMPARE(prompter.messages[0].caption, std::string("確認"));
    QCOMPARE(dialog.LastResult().status, exporter::ExportStatus::kFailed);
    QVERIFY(!std::filesystem::exists(target));
  }

  // "キャンセル" keeps the three options for the next run; the close box
  // and Escape drop them.
  void optionsPersistOnlyThroughTheCloseButton() {
    // The fixture's frame holds the options every opening of the dialog reads and writes: a line
    // length of 50 and size 0 at first.
    FrameFixture f;
    FillStore(f.doc, 50);
    // After the store is filled, the command state is refreshed so the export command is enabled
    // and Run can open the dialog.
    f.frame->UpdateCommandUi();
    auto edit = [](CExport* d) {
      d->LineLengthEdit()->setText("30");
      d->HalfWidthButton()->click();
      // With no file name, execution stops at the name check, adding one no-file message. The two
      // openings below therefore leave two such messages.
      d->ExecuteButton()->click();  // no file: stops at the name
    };
    // The first opening shows the starting options: line length 50, start 1, full width, and
    // control lines disabled.
    WhenExportShown([edit](CExport* d) {
      QCOMPARE(d->LineLengthEdit()->text(), QString("50"));
      QCOMPARE(d->StartEdit()->text(), QString("1"));
      QVERIFY(d->FullWidthButton()->isChecked());
      QVERIFY(!d->ControlLinesBox()->isEnabled());
      edit(d);
      // reject() stands for the close box and Escape, so the edited length and width must not
      // reach the options.
      d->reject();
    });
    // Run returns only after the queued lambda has closed the modal dialog.
    QVERIFY(f.frame->Run(Cmd::kExport));
    QCOMPARE(f.context.options.exportLineLength, 50);
    QCOMPARE(f.context.options.exportMojiSize, 0);

    WhenExportShown([edit](CExport* d) {
      edit(d);
      d->CloseButton()->click();
    });
    QVERIFY(f.frame->Run(Cmd::kExport));
    QCOMPARE(f.context.options.exportLineLength, 30);
    QCOMPARE(f.context.options.exportMojiSize, 1);
    QCOMPARE(f.prompter.Texts(),
             (std::vector<std::string>{exporter::kMsgNoFileName, exporter::kMsgNoFileName}));

    // The next opening shows the kept options.
    WhenExportShown([](CExport* d) {
      QCOMPARE(d->LineLengthEdit()->text(), QString("30"));
      QVERIFY(d->HalfWidthButton()->isChecked());
      d->reject();
    });
    QVERIFY(f.frame->Run(Cmd::kExport));
  }

  void printCommandsFollowTheirRules() {
    FrameFixture f;
    f.frame->UpdateCommandUi();
    // With an empty store, printing, preview and export stay disabled, while print setup is
    // enabled regardless.
    QVERIFY(!f.frame->Action(Cmd::kPrint)->isEnabled());
    QVERIFY(!f.frame->Action(Cmd::kPrintPreview)->isEnabled());
    QVERIFY(!f.frame->Action(Cmd::kExport)->isEnabled());
    QVERIFY(f.frame->Action(Cmd::kPrintSetup)->isEnabled());
    FillStore(f.doc, 10);
    f.frame->UpdateCommandUi();
    QVERIFY(f.frame->Action(Cmd::kPrint)->isEnabled());
    QVERIFY(f.frame->Action(Cmd::kPrintPreview)->isEnabled());
    QVERIFY(f.frame->Action(Cmd::kExport)->isEnabled());
    QCOMPARE(f.frame->Action(Cmd::kPrint)->shortcut(), QKeySequence("Ctrl+P"));
  }

  // The window's printing paints the view's rows on the printer: a PDF of
  // the capture has the planned pages with their headers.
  void windowPrintsThePlannedPages() {
    FrameFixture f;
    capture::GeneratorOptions gen;
    gen.records = 200;
    QVERIFY(f.frame->OpenFile(QString::fromStdString(
        WriteCapture(f.temp.path(), "print.VKD", gen).string())));
    auto* printing = f.frame->findChild<CPrintSupport*>();
    QVERIFY(printing != nullptr);
    QPrinter& printer = printing->Printer();
    // The window's own printer is redirected to a PDF file, on A4 with no margins, so its pages
    // can be read back as text.
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = QString::fromStdString((f.temp / "window.pdf").string());
    printer.setOutputFileName(pdf);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    // The page count is planned before painting and must be more than two, so that a second page
    // exists whose header can be checked.
    const int planned = printing->PlanPages()->PageCount();
    QVERIFY(planned > 2);
    const PrintOutcome outcome = printing->Paint(printer);
    QCOMPARE(outcome.pagesPrinted, planned);
    const QStringList pages = PdfPages(pdf);
    QCOMPARE(pages.size(), planned);
    QVERIFY(pages[0].contains("FileName:"));
    // The header runs from a fixed place on the page: a long path may run
    // past the paper's edge.
    const QString folder = QString::fromStdString(f.temp.path().string());
    // Only the first 12 characters of the folder are looked for, since the rest of a long path may
    // be cut off at the paper's edge.
    QVERIFY2(pages[0].contains("FileName:" + folder.left(12)), qPrintable(pages[0].left(400)));
    // The second page's header carries its number as "2 page".
    QVERIFY(pages[1].contains("2 page"));
  }

  // Printing from the window and --print-to-pdf start on the same paper, so
  // the same capture gives the same pages both ways.
  void windowAndCommandLinePrintTheSamePages() {
    FrameFixture f;
    capture::GeneratorOptions gen;
    gen.records = 3000;
    const auto capture = WriteCapture(f.temp.path(), "same.VKD", gen);
    QVERIFY(f.frame->OpenFile(QString::fromStdString(capture.string())));
    auto* printing = f.frame->findChild<CPrintSupport*>();
    QVERIFY(printing != nullptr);
    // The window's printer must start on A4, which is the paper this test expects the command line
    // to use as well.
    QCOMPARE(printing->Printer().pageLayout().pageSize().id(), QPageSize::A4);
    const int window = printing->PlanPages()->PageCount();
    QVERIFY(window > 2);

    const auto pdf = f.temp / "same.pdf";
    const lmr::test::ProcessResult run =
        lmr::test::RunProcess(LMR_PROGRAM_PATH, {"--print-to-pdf", pdf.string(), capture.string()});
    QCOMPARE(run.code, 0);
    // Only the page counts are compared; the text of the pages is not.
    QCOMPARE(PdfPages(QString::fromStdString(pdf.string())).size(), window);
  }

  void printToPdfFromTheCommandLine_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QStringList>("options");
    // One row prints asynchronous data with control lines. The other prints Modbus data in frame
    // layout on Letter paper in landscape.
    QTest::newRow("async control lines") << int(settings::kAsync)
                                         << QStringList{"--control-lines"};
    QTest::newRow("modbus frame") << int(settings::kModbus)
                                  << QStringList{"--display-mode", "frame", "--page", "Letter",
                                                 "--landscape"};
  }

  void printToPdfFromTheCommandLine() {
    QFETCH(int, protocol);
    QFETCH(QStringList, options);
    lmr::test::TempDir dir;
    capture::GeneratorOptions gen;
    gen.records = 400;
    gen.protocol = protocol;
    // Line states are generated only for the asynchronous capture, the one that asks for control
    // lines.
    gen.lineStates = protocol == settings::kAsync;
    const auto capture = WriteCapture(dir.path(), "cap.VKD", gen);
    const auto pdf = dir / "out.pdf";
    std::vector<std::string> args = {"--print-to-pdf", pdf.string(), capture.string()};
    for (const QString& o : options) args.push_back(o.toStdString());
    const lmr::test::ProcessResult run = lmr::test::RunProcess(LMR_PROGRAM_PATH, args);
    QCOMPARE(run.code, 0);

    // The pages the print core plans for the same capture and paper.
    lmr::test::ScriptedPrompter prompter;
    capture::CLumarestDoc doc(prompter);
    QVERIFY(doc.OpenCapture(capture).Accepted());
    // The paper is built from the same options given to the program: Letter when "Letter" is
    // listed, otherwise A4, and landscape only with "--landscape".
    QPrinter paper(QPrinter::HighResolution);
    const bool letter = options.contains("Letter");
    paper.setPageLayout(QPageLayout(
        QPageSize(letter ? QPageSize::Letter : QPageSize::A4),
        options.contains("--landscape") ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF()));
    view::ViewOptions view;
    // QStringList::contains matches whole elements, so "frame" here is the value that follows
    // "--display-mode".
    view.displayMode = options.contains("frame") ? 1 : 0;
    view.lineDisplay = options.contains("--control-lines");
    view.displayLines = doc.settings.displayLines;
    // The plan is made directly from the print core with the document's records and this paper,
    // without any window.
    view::CapturePrint plan(doc.captureInfo,
                            PrintSetupFor(paper, view, doc.PathName().string()));
    QVERIFY(plan.PageCount() >= 2);

    const QStringList pages = PdfPages(QString::fromStdString(pdf.string()));
    QCOMPARE(pages.size(), plan.PageCount());
    for (int p = 0; p < pages.size(); ++p) {
      // Every page's header must carry the capture's full path after "FileName:".
      QVERIFY2(pages[p].contains("FileName:" + QString::fromStdString(capture.string())),
               qPrintable(pages[p].left(300)));
      // The word boundaries keep "1 page" from matching inside "11 page", since no boundary lies
      // between the two ones.
      QVERIFY(pages[p].contains(QRegularExpression(QString("\\b%1 page\\b").arg(p + 1))));
    }
    // The "種類：" line appears on the first page only, and the first page carries "00000001".
    QVERIFY(pages[0].contains("種類："));
    QVERIFY(!pages[1].contains("種類："));
    QVERIFY(pages[0].contains("00000001"));
  }

  void printToPdfReportsAnUnreadableCapture() {
    lmr::test::TempDir dir;
    const auto pdf = dir / "out.pdf";
    const lmr::test::ProcessResult run = lmr::test::RunProcess(
        LMR_PROGRAM_PATH, {"--print-to-pdf", pdf.string(), (dir / "missing.VKD").string()});
    // A missing capture makes the program exit with code 1, write to standard error, and create no
    // PDF.
    QCOMPARE(run.code, 1);
    QVERIFY(!run.err.empty());
    QVERIFY(!std::filesystem::exists(pdf));
  }
};

namespace {
// Creating this object at namespace scope registers the suite during static initialisation, before
// any test runs.
const RegisterSuite<ExportPrintTest> kRegistered;
}  // namespace

}  // namespace lmr::ui::test

#include "ExportPrintTest.moc"
