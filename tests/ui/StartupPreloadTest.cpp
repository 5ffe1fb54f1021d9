// The capture file of the command line, read on a worker while the program
// starts: the main window that opens it shows the same document as one that
// reads it on the spot, and a bad file's message appears once on a still
// empty, untitled document.
#include <QAction>
#include <QMenu>
#include <QTest>
#include <fstream>

#include "Suites.h"
#include "UiFixture.h"
#include "app/ui/CLumarestApp.h"
#include "view/ui/CLumarestView.h"

namespace lmr::ui::test {

namespace {

// What the window shows of its document after opening `file`.
struct Shown {
  QString title;
  QStringList recent;
  std::vector<std::string> messages;
  bool holdsData = false;
  // Minus one marks an empty ring: the loop in OpenInFrame is skipped and no codes are collected.
  int32_t first = 0, last = -1;
  std::vector<uint32_t> codes;
  int rowsPerScreen = 0;
  QImage screen;
};

// Each call builds its own FrameFixture in frame mode, so the two opens in a test share no
// document or window state. With `preloaded`, a two-argument command line naming `file` starts the
// preload, and the document is given it before OpenFile runs; a null preload leaves the open as an
// ordinary one.
Shown OpenInFrame(const std::filesystem::path& file, bool preloaded) {
  FrameFixture f;
  f.doc.settings.displayMode = view::kFrameMode;
  if (preloaded) {
    // argv needs mutable char pointers, so the program name is an array and the path is borrowed
    // from `path`, which outlives the call.
    char program[] = "lumarest";
    std::string path = file.string();
    char* argv[] = {program, path.data()};
    auto preload = PreloadCommandLineFile(2, argv);
    if (preload) f.doc.ExpectPreload(std::move(preload));
  }
  f.frame->OpenFile(QString::fromStdString(file.string()));
  Shown s;
  s.title = f.frame->windowTitle();
  for (QAction* a : f.frame->RecentMenu()->actions())
    if (a->isVisible() && a->isEnabled()) s.recent << a->text();
  s.messages = f.prompter.Texts();
  s.holdsData = f.doc.holdsData;
  s.first = f.doc.captureInfo.first;
  s.last = f.doc.captureInfo.last;
  // Walks the ring from first through last inclusive using NextIndex; the break at `last` ends the
  // walk. For example, first 5 and last 7 collect indices 5, 6 and 7.
  for (int32_t i = s.first; s.last >= 0; i = capture::NextIndex(i)) {
    s.codes.push_back(f.doc.captureInfo.ring[i].code);
    if (i == s.last) break;
  }
  s.rowsPerScreen = f.frame->View()->Core().layout().rowsPerScreen;
  s.screen = f.frame->View()->viewport()->grab().toImage();
  f.frame->View()->FinishRowCount();
  return s;
}

}  // namespace

class StartupPreloadTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Only the first command line starts a preload. A line with no file, one with two files, or one
  // with an option whose value is rejected returns null.
  void onlyACommandLineWithOneFileStartsAPreload() {
    char program[] = "lumarest", simulate[] = "--simulate", file[] = "a.VKD", other[] = "b.VKD",
         bad[] = "--display-mode=sideways";
    char* withFile[] = {program, simulate, file};
    char* withoutFile[] = {program, simulate};
    char* twoFiles[] = {program, file, other};
    char* badOption[] = {program, bad, file};
    auto preload = PreloadCommandLineFile(3, withFile);
    QVERIFY(preload);
    QCOMPARE(preload->File(), std::filesystem::path("a.VKD"));
    // a.VKD is a relative path that does not exist, so Wait reports failure.
    QVERIFY(!preload->Wait());  // there is no such file here
    QVERIFY(!PreloadCommandLineFile(2, withoutFile));
    QVERIFY(!PreloadCommandLineFile(3, twoFiles));
    QVERIFY(!PreloadCommandLineFile(3, badOption));
  }

  // The plain open is checked to hold all 60000 records with no messages, so the equality checks
  // below compare real content.
  void aPreloadedFileShowsTheSameWindowAsAnOpenOnTheSpot() {
    lmr::test::TempDir dir;
    capture::GeneratorOptions o;
    o.records = 60000;
    o.protocol = settings::kModbus;
    const auto file = WriteCapture(dir.path(), "start.VKD", o);
    const Shown normal = OpenInFrame(file, false);
    const Shown preloaded = OpenInFrame(file, true);
    QVERIFY(normal.holdsData);
    QCOMPARE(normal.codes.size(), size_t{60000});
    QVERIFY(normal.messages.empty());
    QCOMPARE(preloaded.title, normal.title);
    QCOMPARE(preloaded.recent, normal.recent);
    QCOMPARE(preloaded.messages, normal.messages);
    QCOMPARE(preloaded.holdsData, normal.holdsData);
    QCOMPARE(preloaded.first, normal.first);
    QCOMPARE(preloaded.last, normal.last);
    QVERIFY(preloaded.codes == normal.codes);
    QCOMPARE(preloaded.rowsPerScreen, normal.rowsPerScreen);
    QCOMPARE(preloaded.screen, normal.screen);
  }

  // One row writes text that is not a capture. The other has empty content, so the file is never
  // written and stays missing.
  void aBadFileShowsItsMessageOnceOnAnEmptyDocument_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addRow("not a capture") << "garbage.VKD" << QByteArray("not a capture at all");
    QTest::addRow("missing") << "missing.VKD" << QByteArray();
  }
  void aBadFileShowsItsMessageOnceOnAnEmptyDocument() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    lmr::test::TempDir dir;
    const auto file = dir / name.toStdString();
    if (!content.isEmpty()) std::ofstream(file, std::ios::binary) << content.toStdString();
    const Shown normal = OpenInFrame(file, false);
    const Shown preloaded = OpenInFrame(file, true);
    // Exactly one message, so the preload's failure is not reported a second time when the frame
    // opens the file.
    QCOMPARE(preloaded.messages.size(), size_t{1});
    QCOMPARE(preloaded.messages, normal.messages);
    QCOMPARE(preloaded.title, normal.title);
    QCOMPARE(preloaded.recent, normal.recent);
    QCOMPARE(preloaded.holdsData, normal.holdsData);
    // The ring stays empty after the failed open.
    QCOMPARE(preloaded.last, -1);
    QCOMPARE(preloaded.screen, normal.screen);
  }
};

namespace {
// Constructed at static initialisation, this adds a factory for the class to Suites().
const RegisterSuite<StartupPreloadTest> registered;
}  // namespace

}  // namespace lmr::ui::test

#include "StartupPreloadTest.moc"
