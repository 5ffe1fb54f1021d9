// Stored files, screen capture and firmware update against the simulated
// instrument, including their error endings.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "SimExtra.h"
#include "SimLinkFixture.h"
#include "link/Firmware.h"
#include "link/FirmwareFile.h"
#include "link/ScreenCapture.h"
#include "link/StoredFiles.h"

namespace lmr::link {
namespace {

struct FilesView final : StoredFilesView {
  void SetStatus(const std::string& text) override { status.push_back(text); }
  void SetReceiveEnabled(bool enabled) override { receiveEnabled = enabled; }
  OverwriteAnswer AskOverwrite(const std::string& name) override {
    asked.push_back(name);
    return answer;
  }
  std::vector<std::string> status;
  std::vector<std::string> asked;
  bool receiveEnabled = true;
  OverwriteAnswer answer = OverwriteAnswer::Overwrite;
};

std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct StoredFiles {
  explicit StoredFiles(const std::string& config) : s(config) {
    s.Connect();
    g_modelCode = s.device.Config().model;
  }
  test::SimLink s;
  FilesView view;
  test::RecordingProgress progress;
  test::TempDir dir;
};

std::vector<std::size_t> All(const CStoredFiles& f) {
  std::vector<std::size_t> v(f.List().rows().size());
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = i;
  return v;
}

TEST(StoredFilesTransferTest, ListsAndFetchesEveryFileOfEachModel) {
  for (int32_t model : {100, 120, 220, 320}) {
    SCOPED_TRACE(model);
    StoredFiles t("files=3;fileRecords=700;model=" + std::to_string(model));
    CStoredFiles files(t.s.link, t.view, t.progress);
    ASSERT_TRUE(files.Begin());
    const auto& rows = files.List().rows();
    ASSERT_EQ(rows.size(), 3u);  // the online entry is never listed
    EXPECT_EQ(rows[0].number, "9999");
    EXPECT_EQ(files.ReceiveSelectedFiles(All(files), t.dir.path()), kStoredDone);
    EXPECT_EQ(t.s.prompter.Texts(), std::vector<std::string>{kMsgDone});
    for (int f = 0; f < 3; ++f) {
      std::string name = sim::StoredFileName(t.s.device, f);
      while (name.back() == ' ') name.pop_back();
      if (model == 100) name += ".VKD";
      auto bytes = ReadBytes(t.dir / name);
      // The image's header words, then the records as 32-bit values.
      auto image = sim::StoredFileImage(t.s.device, f);
      const std::size_t header = model == 100 ? 126 : image.size() - 700 * (image[8] & 1 ? 2 : 1);
      ASSERT_GT(bytes.size(), 25 + 2 * header) << name;
      for (std::size_t i = 0; i < header; ++i)
        ASSERT_EQ(bytes[25 + 2 * i] | bytes[26 + 2 * i] << 8, image[i]) << name << " word " << i;
      std::size_t records = model == 100 ? 4 : 0;
      EXPECT_EQ(bytes.size(), 25 + 2 * header + records + 700 * 4 + 18) << name;
    }
  }
}

TEST(StoredFilesTransferTest, ExistingFilesFollowTheRememberedAnswer) {
  StoredFiles t("files=3;model=120");
  CStoredFiles files(t.s.link, t.view, t.progress);
  ASSERT_TRUE(files.Begin());
  for (const auto& row : files.List().rows()) {
    std::string name = row.name;
    while (name.back() == ' ') name.pop_back();
    std::ofstream(t.dir / name) << "old";
  }
  t.view.answer = OverwriteAnswer::SkipAll;
  EXPECT_EQ(files.ReceiveSelectedFiles(All(files), t.dir.path()), kStoredDone);
  EXPECT_EQ(t.view.asked.size(), 1u);  // asked once, then skipped without asking
  EXPECT_EQ(t.s.device.CountOf("FR"), 0);
}

TEST(StoredFilesTransferTest, NameLeavingTheFolderIsRefusedAndNothingWritten) {
  StoredFiles t("files=2;model=120;fileName=../evil.VKD");
  CStoredFiles files(t.s.link, t.view, t.progress);
  ASSERT_TRUE(files.Begin());
  EXPECT_EQ(files.ReceiveSelectedFiles(All(files), t.dir.path()), kStoredDone);
  EXPECT_FALSE(std::filesystem::exists(t.dir.path().parent_path() / "evil.VKD"));
  EXPECT_EQ(t.s.device.CountOf("FR"), 1);  // only the other file
  ASSERT_EQ(t.s.prompter.messages.size(), 2u);
  EXPECT_NE(t.s.prompter.messages[0].text.find("../evil.VKD"), std::string::npos);
}

TEST(StoredFilesTransferTest, UnsupportedVersionIsNotWritten) {
  StoredFiles t("files=1;model=220;fileVersion=100");
  CStoredFiles files(t.s.link, t.view, t.progress);
  ASSERT_TRUE(files.Begin());
  EXPECT_EQ(files.ReceiveSelectedFiles(All(files), t.dir.path()), kStoredBadVersion);
  EXPECT_EQ(t.s.prompter.Texts(), std::vector<std::string>{kMsgBadFileVersion});
  EXPECT_TRUE(std::filesystem::is_empty(t.dir.path()));
}

TEST(StoredFilesTransferTest, DamagedBlockIsSentAgain) {
  StoredFiles t("files=1;fileRecords=20000;model=320");
  CStoredFiles files(t.s.link, t.view, t.progress);
  ASSERT_TRUE(files.Begin());
  t.s.device.Reconfigure([](sim::SimConfig& c) { c.corrupt.count = 2; });
  EXPECT_EQ(files.ReceiveSelectedFiles(All(files), t.dir.path()), kStoredDone);
  EXPECT_GE(t.s.device.CountOf("NAK"), 1);
  capture::CaptureInfo info;
  auto r = capture::ReadCaptureFile(t.dir / "CAP0000.VKD", info, t.s.prompter);
  EXPECT_EQ(r.recordsRead, 20000u);
}

TEST(StoredFilesTransferTest, SilentInstrumentEndsTheListingWithTheTimeOut) {
  StoredFiles t("model=120");
  t.s.device.Reconfigure([](sim::SimConfig& c) { c.silent.count = 100; });
  CStoredFiles files(t.s.link, t.view, t.progress);
  ASSERT_TRUE(files.Begin());
  EXPECT_EQ(t.s.prompter.Texts(), std::vector<std::string>{kMsgTimeout});
  EXPECT_EQ(t.s.device.CountOf("DR"), 4);
  EXPECT_EQ(t.s.device.CountOf("ESC"), 1);
}

TEST(ScreenCaptureTest, BaseAndScrolledPicturesArriveWhole) {
  test::SimLink s("model=220");
  CScreenCapture screen(s.link);
  for (bool scroll : {false, true}) {
    ASSERT_EQ(screen.CaptureScreen(scroll), CScreenCapture::Result::Complete);
    EXPECT_EQ(screen.Picture().count, static_cast<std::size_t>(kScreenWidth * kScreenHeight));
    for (auto [x, y] : {std::pair{0, 0}, {479, 0}, {17, 100}, {479, 271}})
      EXPECT_EQ(screen.Picture().At(x, y), PixelColour(sim::ScreenPixel(scroll, x, y)));
    EXPECT_FALSE(s.link.IsOpen());  // closed after each capture
  }
  EXPECT_EQ(s.device.CountOf("ACK"), 2 * (kScreenHeight + 1));
}

TEST(ScreenCaptureTest, SilentInstrumentTimesOutAndClosesTheLink) {
  test::SimLink s("model=120;silent=1");
  CScreenCapture screen(s.link);
  EXPECT_EQ(screen.CaptureScreen(false), CScreenCapture::Result::TimedOut);
  EXPECT_EQ(s.prompter.Texts(), std::vector<std::string>{kMsgTimeout});
  EXPECT_FALSE(s.link.IsOpen());
}

TEST(ScreenCaptureTest, CancelSendsEscape) {
  test::SimLink s("model=120");
  CScreenCapture screen(s.link);
  s.prompter.onPump = [&] {
    if (screen.Busy() && s.device.CountOf("ACK") == 5) screen.RequestCancel();
  };
  EXPECT_EQ(screen.CaptureScreen(false), CScreenCapture::Result::Cancelled);
  EXPECT_EQ(s.device.CountOf("ESC"), 1);
  EXPECT_EQ(s.prompter.Texts(), std::vector<std::string>{kMsgCancelled});
}

struct FirmwareRecorder final : FirmwareView {
  void SetStatus(const std::string& text) override { status.push_back(text); }
  void SetControlsEnabled(bool) override {}
  void SetCancelEnabled(bool) override {}
  void CancelBecomesFinish() override { finished = true; }
  std::vector<std::string> status;
  bool finished = false;
};

struct Update {
  Update(const std::string& config, int fileVersion, int lines = 14) : s(config) {
    for (int i = 0; i < 3; ++i) firstSection.push_back("S0" + std::to_string(i) + "ABCD");
    for (int i = 0; i < lines - 3; ++i)
      rest.push_back("S1" + std::to_string(i % 10) + "0123456789ABCDEF" + (i % 2 ? "7" : ""));
    std::vector<std::string> all = firstSection;
    all.push_back("SMK");
    all.insert(all.end(), rest.begin(), rest.end());
    auto bytes = MakeVkyFile(fileVersion, all);
    file = dir / "update.vky";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    g_modelCode = s.device.Config().model;
  }
  // Every line the loader received, in order, equals the file without its "MK" record.
  std::vector<std::string> Expected() const {
    auto v = firstSection;
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
  }
  test::SimLink s;
  test::TempDir dir;
  std::filesystem::path file;
  std::vector<std::string> firstSection, rest;
  FirmwareRecorder view;
  test::RecordingProgress progress;
};

TEST(FirmwareUpdateTest, BothGenerationsSendTheWholeFile) {
  struct Case {
    const char* config;
    int fileVersion;
    const char* finalMessage;
  } cases[] = {{"model=120;version=0102.5", 10300,
                "更新完了、アナライザー初期化中\n初期化終了まで１分ほどお待ちください"},
               {"model=320;version=0201.0", 20200,
                "更新完了、アナライザー再起動中\n再起動完了までお待ちください"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    Update u(c.config, c.fileVersion);
    CFirmwareUpdate update(u.s.link, u.view, u.progress);
    ASSERT_TRUE(update.Begin());
    update.file = u.file;
    EXPECT_EQ(update.StartFirmwareUpdate(), CFirmwareUpdate::Outcome::Finished);
    const auto& x = sim::Extra(u.s.device);
    EXPECT_EQ(x.loaderLines, u.Expected());
    EXPECT_EQ(x.blocks, 2);  // eleven lines: a block of ten and a block of one
    EXPECT_TRUE(x.loaderDone);
    EXPECT_TRUE(u.view.finished);
    EXPECT_EQ(u.s.prompter.Texts().back(), c.finalMessage);
    EXPECT_EQ(u.view.status.back(), "更新が終了しました");
    EXPECT_EQ(u.progress.positions.back(), 2);
    bool pulsed = !u.s.device.BitModes().empty();
    EXPECT_EQ(pulsed, c.fileVersion > 19999);
  }
}

TEST(FirmwareUpdateTest, PowerCyclePathWaitsForTheLoader) {
  Update u("model=120;version=0102.5;loader=1", 10300);
  CFirmwareUpdate update(u.s.link, u.view, u.progress);
  ASSERT_TRUE(update.Begin());
  update.file = u.file;
  update.powerCycle = true;
  EXPECT_EQ(update.StartFirmwareUpdate(), CFirmwareUpdate::Outcome::Finished);
  EXPECT_EQ(sim::Extra(u.s.device).loaderLines, u.Expected());
  EXPECT_EQ(u.s.device.CountOf("VER"), 0);  // no version check, no restart command
  EXPECT_EQ(u.s.device.CountOf("WST"), 0);
}

TEST(FirmwareUpdateTest, RefusalsAndFailuresEndWithTheirMessages) {
  struct Case {
    const char* config;
    int fileVersion;
    std::string message;
  } cases[] = {
      {"model=120;version=0102.5", 20000, "別機種のファイルです。更新を中断します"},
      {"model=120;version=0201.0", 10300, "別機種のファイルです。更新を中断します"},
      {"model=120;version=0102.5;loaderPower=210", 10300, "別機種です。更新を中断します"},
      {"model=120;version=0102.5;writeFail=1", 10300,
       "書き込みに失敗しました、再度転送してください 109"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    Update u(c.config, c.fileVersion);
    CFirmwareUpdate update(u.s.link, u.view, u.progress);
    ASSERT_TRUE(update.Begin());
    update.file = u.file;
    EXPECT_EQ(update.StartFirmwareUpdate(), CFirmwareUpdate::Outcome::Failed);
    EXPECT_EQ(u.s.prompter.Texts().back(), c.message);
    EXPECT_FALSE(u.s.link.IsOpen());
  }
}

TEST(FirmwareUpdateTest, FileWithoutItsFirstSectionEndIsAFileError) {
  Update u("model=120;version=0102.5", 10300);
  auto bytes = MakeVkyFile(10300, {"S00ABCD", "S01ABCD"});  // no "MK" record
  std::ofstream(u.file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  CFirmwareUpdate update(u.s.link, u.view, u.progress);
  ASSERT_TRUE(update.Begin());
  update.file = u.file;
  EXPECT_EQ(update.StartFirmwareUpdate(), CFirmwareUpdate::Outcome::Failed);
  EXPECT_EQ(update.errorCode, 102);
  EXPECT_EQ(u.s.prompter.Texts().back(), "転送ファイルに誤りがあります 102");
}

TEST(FirmwareUpdateTest, NoFileChosenAndCancelledQuestion) {
  Update u("model=120", 10300);
  CFirmwareUpdate update(u.s.link, u.view, u.progress);
  update.file = "未選択";
  EXPECT_EQ(update.StartFirmwareUpdate(), CFirmwareUpdate::Outcome::NotStarted);
  EXPECT_EQ(u.s.prompter.Texts().back(), "ファイルが選択されていません");
  update.file = u.file;
  u.s.prompter.answers = {platform::Answer::Cancel};
  EXPECT_EQ(update.StartFirmwareUpdate(), CFirmwareUpdate::Outcome::Cancelled);
  EXPECT_EQ(u.s.device.CountOf("WST"), 0);
}

}  // namespace
}  // namespace lmr::link
