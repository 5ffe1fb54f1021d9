// The instrument dialogs against the in-process simulated instrument: stored
// files fetched as the command-line tool fetches them, the screen picture and
// its copy, a time-out, and a firmware update ending with the loader's fault.
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>

#include "SimD2xx.h"
#include "SimExtra.h"
#include "Suites.h"
#include "UiFixture.h"
#include "link/FirmwareFile.h"
#include "link/ScreenPicture.h"
#include "link/StoredFiles.h"
#include "link/ui/CMoniterCapture.h"
#include "link/ui/CMoniterProgramUp.h"
#include "link/ui/CMoniterReceive.h"
#include "link/ui/CSaveDig.h"
#include "platform/Clock.h"
#include "support/Process.h"
#include "view/ui/CLumarestView.h"
#include "view/ui/CVkStatusBar.h"

namespace lmr::ui::test {

namespace {

std::vector<char> Bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An update file for the first generation with `records` records after the
// "MK" record.
std::filesystem::path WriteUpdateFile(const std::filesystem::path& folder, int records,
                                      int version = 10300) {
  std::vector<std::string> lines{"S00ABCD", "SMK"};
  for (int i = 0; i < records; ++i) lines.push_back("S1" + std::to_string(i % 10) + "0123456789");
  const auto file = folder / "update.vky";
  const auto bytes = link::MakeVkyFile(version, lines);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return file;
}

// The end of a stored-file job: its result, or -1 when it did not end in
// `ms` milliseconds.
int Awaited(const std::shared_ptr<int>& result, int ms) {
  return QTest::qWaitFor([&] { return *result >= 0; }, ms) ? *result : -1;
}

// Lists the instrument's stored files in `dialog`.
int ListFiles(CMoniterReceive& dialog) {
  auto listed = std::make_shared<int>(-1);
  dialog.Begin([listed](int result) { *listed = result; });
  return Awaited(listed, 20000);
}

// Makes "受信" save into `folder` instead of asking for one.
void SaveInto(CMoniterReceive& dialog, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  dialog.chooseFolder = [folder] { return QString::fromStdString(folder.string()); };
}

// Fetches the selected rows.
int FetchSelected(CMoniterReceive& dialog) {
  auto received = std::make_shared<int>(-1);
  dialog.Receive([received](int result) { *received = result; });
  return Awaited(received, 30000);
}

}  // namespace

class InstrumentDialogsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void storedFilesAreFetchedAsTheToolFetchesThem() {
    const std::string config = "model=220;files=3;fileRecords=3000";
    FrameFixture f(true, config);
    CMoniterReceive dialog(*f.link, *f.frame->Worker(), f.frame.get());
    dialog.show();
    QCOMPARE(ListFiles(dialog), link::kStoredDone);
    QCOMPARE(dialog.List()->topLevelItemCount(), 3);
    QCOMPARE(f.link->transferFlag, uint8_t{1});
    dialog.List()->topLevelItem(0)->setSelected(true);
    dialog.List()->topLevelItem(2)->setSelected(true);
    const auto folder = f.temp / "dialog";
    SaveInto(dialog, folder);
    int received = -1;
    dialog.Receive([&](int result) { received = result; });
    QVERIFY(dialog.Busy());
    QTRY_VERIFY_WITH_TIMEOUT(received >= 0, 30000);
    QCOMPARE(received, link::kStoredDone);
    QCOMPARE(dialog.Status(), QString("読込みが完了しました"));
    QCOMPARE(dialog.Progress()->value(), dialog.Progress()->maximum());

#if defined(LMR_CLI_PATH) && defined(LMR_QMSIM_PATH)
    // The command-line tool against an instrument set up the same way.
    const auto toolFolder = f.temp / "tool";
    std::filesystem::create_directories(toolFolder);
    const std::string n0 = dialog.List()->topLevelItem(0)->text(3).toStdString();
    const std::string n2 = dialog.List()->topLevelItem(2)->text(3).toStdString();
    setenv("QMSIM", config.c_str(), 1);
    setenv("LUMAREST_D2XX", LMR_QMSIM_PATH, 1);
    const auto tool = lmr::test::RunProcess(
        LMR_CLI_PATH, {"instrument", "files", "fetch", n0, n2, "--to", toolFolder.string()});
    unsetenv("QMSIM");
    unsetenv("LUMAREST_D2XX");
    QVERIFY2(tool.code == 0, tool.err.c_str());
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(toolFolder)) {
      const auto mine = folder / entry.path().filename();
      QVERIFY2(std::filesystem::exists(mine), mine.c_str());
      QVERIFY(Bytes(mine) == Bytes(entry.path()));
      ++compared;
    }
    QCOMPARE(compared, 2);
#endif
    // Closed, the dialog lets monitoring go on.
    dialog.reject();
    QTRY_COMPARE(f.link->transferFlag, uint8_t{0});
  }

  void onlineDataComesInOnTheWorkerWithProgress() {
    FrameFixture f(true, "model=220;fill=20;records=20000");
    QVERIFY(f.frame->Run(app::Cmd::kConnect));
    QVERIFY(f.WaitForLink(60000));
    QVERIFY(f.frame->Connected());
    QVERIFY(f.frame->Run(app::Cmd::kOnlineData));
    QVERIFY(f.frame->Worker()->Busy());
    QVERIFY(f.WaitForLink(60000));
    QVERIFY(f.doc.holdsData);
    QVERIFY(!f.doc.captureInfo.Empty());
    QVERIFY(f.frame->View()->updatesEnabled());
    QVERIFY(!f.frame->StatusBar()->ReceptionProgress()->isVisible());
    QCOMPARE(f.link->transferFlag, uint8_t{0});
    // The records are in no file: a second transfer asks first, and
    // "キャンセル" keeps them.
    const int32_t last = f.doc.captureInfo.last;
    const auto blocks = sim::BusDevice().CountOf("BA");
    f.prompter.answers.push_back(platform::Answer::Cancel);
    QVERIFY(f.frame->Run(app::Cmd::kOnlineData));
    QVERIFY(f.prompter.messages.back().text.ends_with("への変更を保存しますか?"));
    QCOMPARE(f.doc.captureInfo.last, last);
    QCOMPARE(sim::BusDevice().CountOf("BA"), blocks);
  }

  void storedFileListingCanBeCancelled() {
    FrameFixture f(true, "model=220;files=40;lag=30");
    CMoniterReceive dialog(*f.link, *f.frame->Worker(), f.frame.get());
    dialog.show();
    int listed = -1;
    dialog.Begin([&](int result) { listed = result; });
    QTRY_VERIFY(dialog.List()->topLevelItemCount() == 0 && dialog.Busy());
    // Midway through the listing: some entries answered.
    QTRY_VERIFY_WITH_TIMEOUT(sim::BusDevice().CountOf("ACK") >= 2, 20000);
    dialog.reject();  // "キャンセル" while busy only asks the listing to stop
    QVERIFY(dialog.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(listed >= 0, 20000);
    QCOMPARE(listed, link::kStoredCancelled);
    QCOMPARE(dialog.Status(), QString("キャンセルしました"));
  }

  void screenCaptureDrawsAndCopiesThePicture() {
    FrameFixture f(true, "model=320");
    CMoniterCapture dialog(*f.link, f.prompter, platform::SystemClock(), f.frame.get());
    dialog.show();
    int done = -1;
    dialog.onCaptured = [&](link::CScreenCapture::Result r) { done = static_cast<int>(r); };
    dialog.Capture(false);
    QVERIFY(dialog.Busy());
    QTRY_VERIFY_WITH_TIMEOUT(done >= 0, 20000);
    QCOMPARE(done, static_cast<int>(link::CScreenCapture::Result::Complete));
    QCOMPARE(dialog.Status(), QString("読込みが完了しました"));
    QVERIFY(!dialog.Link().IsOpen());
    const QImage& picture = dialog.Picture();
    QCOMPARE(picture.size(), QSize(480, 272));
    for (auto [x, y] : {std::pair{0, 0}, {479, 271}, {100, 50}}) {
      const uint32_t c = link::PixelColour(sim::ScreenPixel(false, x, y));
      QCOMPARE(picture.pixel(x, y), qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }
    dialog.Copy();
    const QImage copied = QApplication::clipboard()->image();
    QCOMPARE(copied.size(), QSize(480, 272));
    QCOMPARE(dialog.Status(), QString("クリップボードにコピーしました"));
  }

  void screenCaptureTimesOutAndClosesTheLink() {
    FrameFixture f(true, "model=120;silent=1");
    CMoniterCapture dialog(*f.link, f.prompter, platform::SystemClock(), f.frame.get());
    dialog.show();
    int done = -1;
    dialog.onCaptured = [&](link::CScreenCapture::Result r) { done = static_cast<int>(r); };
    dialog.Capture(true);
    QTRY_VERIFY_WITH_TIMEOUT(done >= 0, 20000);
    QCOMPARE(done, static_cast<int>(link::CScreenCapture::Result::TimedOut));
    QCOMPARE(dialog.Status(), QString("キャンセルしました"));
    QCOMPARE(f.prompter.messages.back().text, std::string(link::kMsgTimeout));
    QVERIFY(!dialog.Link().IsOpen());
    QVERIFY(dialog.Picture().isNull());
  }

  void firmwareUpdateEndsWithTheLoadersFault() {
    struct Case {
      const char* fault;
      int code;
      const char* message;
    } cases[] = {
        {"loaderFault=block:nak:4", 105, "転送ファイルに誤りがあります 105"},
        {"loaderFault=xwpd:nak:4", 100, "転送ファイルに誤りがあります 100"},
        {"loaderFault=ini:extra:11", 112, "通信タイムアウトです 112"},
    };
    for (const Case& c : cases) {
      FrameFixture f(true, std::string("model=120;version=0102.5;") + c.fault);
      f.link->modelCode = 120;
      const auto file = WriteUpdateFile(f.temp.path(), 11);
      CMoniterProgramUp dialog(*f.link, f.prompter, platform::SystemClock(), f.frame.get());
      dialog.show();
      int opened = -1;
      dialog.Begin([&](bool ok) { opened = ok; });
      QTRY_VERIFY_WITH_TIMEOUT(opened >= 0, 10000);
      QCOMPARE(opened, 1);
      QVERIFY(dialog.Link().IsOpen());
      dialog.chooseFile = [&] { return QString::fromStdString(file.string()); };
      dialog.ChooseFile();
      QCOMPARE(dialog.Status(), QString("更新してください"));
      int outcome = -1;
      dialog.StartUpdate([&](link::CFirmwareUpdate::Outcome o) { outcome = static_cast<int>(o); });
      QVERIFY(dialog.Busy());
      if (c.code == 112) {
        // Closing is refused while the instrument writes (and the cancel it
        // asks for is not taken there).
        QTRY_VERIFY_WITH_TIMEOUT(dialog.Status().contains("書込中") || outcome >= 0, 60000);
        if (outcome < 0) {
          dialog.reject();
          QVERIFY(dialog.isVisible());
        }
      }
      QTRY_VERIFY_WITH_TIMEOUT(outcome >= 0, 60000);
      QCOMPARE(outcome, static_cast<int>(link::CFirmwareUpdate::Outcome::Failed));
      QCOMPARE(dialog.ErrorCode(), c.code);
      QCOMPARE(f.prompter.messages.back().text, std::string(c.message));
      QVERIFY(!dialog.Link().IsOpen());
      dialog.reject();
      QVERIFY(!dialog.isVisible());
    }
  }

  // Refusals leave a status that says nothing is being updated. A file that
  // is no update file (here a capture) is refused before the question; one
  // for the other generation once the instrument's version is known.
  void firmwareRefusalsSayNothingIsUpdated() {
    struct Case {
      bool capture;
      std::vector<std::string> messages;
    } cases[] = {
        {true, {"転送ファイルに誤りがあります 102"}},
        {false,
         {"更新しますか？\n更新にて全データが初期化されます",
          "別機種のファイルです。更新を中断します"}},
    };
    for (const Case& c : cases) {
      FrameFixture f(true, "model=120;version=0102.5");
      f.link->modelCode = 120;
      capture::GeneratorOptions gen;
      gen.records = 100;
      const auto file = c.capture ? WriteCapture(f.temp.path(), "live1.VKD", gen)
                                  : WriteUpdateFile(f.temp.path(), 11, 20200);
      CMoniterProgramUp dialog(*f.link, f.prompter, platform::SystemClock(), f.frame.get());
      dialog.show();
      int opened = -1;
      dialog.Begin([&](bool ok) { opened = ok; });
      QTRY_VERIFY_WITH_TIMEOUT(opened >= 0, 10000);
      dialog.chooseFile = [&] { return QString::fromStdString(file.string()); };
      dialog.ChooseFile();
      int outcome = -1;
      dialog.StartUpdate([&](link::CFirmwareUpdate::Outcome o) { outcome = static_cast<int>(o); });
      QTRY_VERIFY_WITH_TIMEOUT(outcome >= 0, 20000);
      QCOMPARE(outcome, static_cast<int>(link::CFirmwareUpdate::Outcome::Failed));
      QCOMPARE(f.prompter.Texts(), c.messages);
      QTRY_COMPARE(dialog.Status(), QString("キャンセルしました"));
      QCOMPARE(sim::BusDevice().CountOf("WST"), 0);
      QVERIFY(!dialog.Link().IsOpen());
      dialog.reject();
    }
  }

  // "キャンセル" while a file comes in: the instrument is told, nothing is
  // written, and the instrument lists its files again afterwards.
  void storedFileFetchCanBeCancelled() {
    FrameFixture f(true, "model=220;files=2;fileRecords=400000;lag=20");
    CMoniterReceive dialog(*f.link, *f.frame->Worker(), f.frame.get());
    dialog.show();
    QCOMPARE(ListFiles(dialog), link::kStoredDone);
    dialog.List()->topLevelItem(0)->setSelected(true);
    const auto folder = f.temp / "cancelled";
    SaveInto(dialog, folder);
    int received = -1;
    dialog.Receive([&](int result) { received = result; });
    QTRY_VERIFY_WITH_TIMEOUT(dialog.Progress()->value() > 1 || received >= 0, 20000);
    QVERIFY(received < 0);
    dialog.reject();
    QVERIFY(dialog.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(received >= 0, 20000);
    QCOMPARE(received, link::kStoredCancelled);
    QCOMPARE(dialog.Status(), QString("キャンセルしました"));
    QCOMPARE(f.prompter.messages.back().text, std::string(link::kMsgCancelled));
    QVERIFY(std::filesystem::is_empty(folder));
    QVERIFY(sim::BusDevice().CountOf("ESC") >= 1);
    QCOMPARE(ListFiles(dialog), link::kStoredDone);
    QCOMPARE(dialog.List()->topLevelItemCount(), 2);
  }

  // "キャンセル" pressed when the listing has ended but before the window has
  // seen it end cancels nothing later: the next "受信" fetches.
  void aLateCancelDoesNotStopTheNextFetch() {
    FrameFixture f(true, "model=220;files=2;fileRecords=3000");
    CMoniterReceive dialog(*f.link, *f.frame->Worker(), f.frame.get());
    dialog.show();
    int listed = -1;
    dialog.Begin([&](int result) { listed = result; });
    // The worker finishes the listing; its end waits for the window thread,
    // which waits here (running no events) until a job queued behind the
    // listing runs.
    std::promise<void> listingOver;
    f.frame->Worker()->Submit({.name = "after", .work = [&] { listingOver.set_value(); }});
    listingOver.get_future().wait();
    QVERIFY(dialog.Busy());
    dialog.reject();
    QTRY_VERIFY_WITH_TIMEOUT(listed >= 0, 20000);
    QCOMPARE(listed, link::kStoredDone);
    QVERIFY(dialog.isVisible());
    dialog.List()->topLevelItem(0)->setSelected(true);
    const auto folder = f.temp / "late";
    SaveInto(dialog, folder);
    QCOMPARE(FetchSelected(dialog), link::kStoredDone);
    QVERIFY(!std::filesystem::is_empty(folder));
  }

  // A stored file whose capture file is already in the folder is asked about
  // with the overwrite question: "スキップ" with "以降も同じ処理を行う" keeps
  // every existing file without asking again, "上書き" replaces one.
  void existingFilesAreAskedAbout() {
    FrameFixture f(true, "model=220;files=3;fileRecords=3000");
    CMoniterReceive dialog(*f.link, *f.frame->Worker(), f.frame.get());
    dialog.show();
    QCOMPARE(ListFiles(dialog), link::kStoredDone);
    dialog.List()->topLevelItem(0)->setSelected(true);
    dialog.List()->topLevelItem(2)->setSelected(true);
    const auto folder = f.temp / "again";
    SaveInto(dialog, folder);
    QCOMPARE(FetchSelected(dialog), link::kStoredDone);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    QCOMPARE(files.size(), size_t{2});
    const std::vector<char> fetched = Bytes(files[0]);
    std::ofstream(files[0], std::ios::binary | std::ios::trunc) << "kept";

    // Each question is answered as a user would, when it shows.
    int asked = 0;
    bool skipAll = true;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* question = qobject_cast<CSaveDig*>(QApplication::activeModalWidget());
      if (!question || !question->isVisible()) return;
      ++asked;
      question->SameForAll()->setChecked(skipAll);
      question->Press(skipAll ? link::OverwriteAnswer::Skip : link::OverwriteAnswer::Overwrite);
    });
    answer.start();
    QCOMPARE(FetchSelected(dialog), link::kStoredDone);
    QCOMPARE(asked, 1);
    QCOMPARE(Bytes(files[0]), (std::vector<char>{'k', 'e', 'p', 't'}));

    asked = 0;
    skipAll = false;
    QCOMPARE(FetchSelected(dialog), link::kStoredDone);
    QCOMPARE(asked, 2);
    QVERIFY(Bytes(files[0]) == fetched);
  }

  // Closing the screen-capture dialog while the picture comes in cancels the
  // capture; the dialog closes once the instrument has been told.
  void closingCancelsTheScreenCapture() {
    FrameFixture f(true, "model=320;lag=20");
    CMoniterCapture dialog(*f.link, f.prompter, platform::SystemClock(), f.frame.get());
    dialog.show();
    int done = -1;
    dialog.onCaptured = [&](link::CScreenCapture::Result r) { done = static_cast<int>(r); };
    dialog.Capture(false);
    QTRY_VERIFY_WITH_TIMEOUT(sim::BusDevice().CountOf("ACK") >= 2 || done >= 0, 20000);
    QVERIFY(done < 0);
    dialog.close();
    QTRY_VERIFY_WITH_TIMEOUT(done >= 0, 20000);
    QCOMPARE(done, static_cast<int>(link::CScreenCapture::Result::Cancelled));
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.Link().IsOpen());
    QVERIFY(dialog.Picture().isNull());
    QCOMPARE(f.prompter.messages.back().text, std::string(link::kMsgCancelled));
  }

  // "キャンセル" while the update file goes over ends the update where it
  // stands, asking for the instrument to be restarted.
  void firmwareUpdateCanBeCancelledDuringTheTransfer() {
    FrameFixture f(true, "model=120;version=0102.5;lag=20");
    f.link->modelCode = 120;
    const auto file = WriteUpdateFile(f.temp.path(), 400);
    CMoniterProgramUp dialog(*f.link, f.prompter, platform::SystemClock(), f.frame.get());
    dialog.show();
    int opened = -1;
    dialog.Begin([&](bool ok) { opened = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(opened >= 0, 10000);
    QCOMPARE(opened, 1);
    dialog.chooseFile = [&] { return QString::fromStdString(file.string()); };
    dialog.ChooseFile();
    int outcome = -1;
    dialog.StartUpdate([&](link::CFirmwareUpdate::Outcome o) { outcome = static_cast<int>(o); });
    QTRY_VERIFY_WITH_TIMEOUT(dialog.Progress()->value() >= 2 || outcome >= 0, 60000);
    QVERIFY(outcome < 0);
    dialog.reject();
    QVERIFY(dialog.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(outcome >= 0, 20000);
    QCOMPARE(outcome, static_cast<int>(link::CFirmwareUpdate::Outcome::Cancelled));
    QCOMPARE(dialog.Status(), QString("キャンセルしました"));
    QCOMPARE(f.prompter.messages.back().text,
             std::string("キャンセルしました\nアナライザーを再起動してください"));
    QVERIFY(!dialog.Link().IsOpen());
    dialog.reject();
    QVERIFY(!dialog.isVisible());
  }

  // The screen capture has its item in the "通信" menu beside the other
  // instrument jobs.
  void instrumentJobsAreInTheLinkMenu() {
    FrameFixture f;
    QStringList texts;
    for (QAction* menu : f.frame->menuBar()->actions())
      if (menu->text() == "通信(&C)")
        for (QAction* item : menu->menu()->actions()) texts << item->text();
    for (const char* text : {"オンラインデータ受信", "保存ファイル受信", "画面キャプチャ", "ファームウェア更新"})
      QVERIFY2(texts.contains(text), text);
  }
};

namespace {
RegisterSuite<InstrumentDialogsTest> registered;
}

}  // namespace lmr::ui::test

#include "InstrumentDialogsTest.moc"
