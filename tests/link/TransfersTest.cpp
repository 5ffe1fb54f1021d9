// Stored files and screen capture against the simulated instrument,
// including their error endings and cancelling.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "SimExtra.h"
#include "SimLinkFixture.h"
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
    s.link.modelCode = s.device.Config().model;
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

// The records the program reads back from the capture file written for `row`.
uint64_t RecordsIn(StoredFiles& t, const CStoredFiles& files, const StoredFileRow& row) {
  auto path = StoredFileTarget(t.dir.path(), row.name, files.Model());
  capture::CaptureInfo info;
  return path ? capture::ReadCaptureFile(*path, info, t.s.prompter).recordsRead : 0;
}

// Remote mode entered for the listing alone is left at the end; one the
// window's connect entered stays.
TEST(StoredFilesTransferTest, EndLeavesOnlyTheRemoteModeBeginEntered) {
  for (bool connected : {false, true}) {
    SCOPED_TRACE(connected ? "connected" : "not connected");
    test::SimLink s("files=2;model=220");
    if (connected) {
      ASSERT_TRUE(s.Connect());
    }
    FilesView view;
    test::RecordingProgress progress;
    CStoredFiles files(s.link, view, progress);
    ASSERT_TRUE(files.Begin());
    EXPECT_EQ(s.link.remoteMode, 1);
    files.End();
    EXPECT_EQ(s.link.remoteMode, connected ? 1 : 0);
    EXPECT_EQ(s.device.remote, connected);
    EXPECT_EQ(s.device.CountOf("ENW00"), connected ? 0 : 1);
  }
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
    // Every field of an entry in its place: the name as listed and the
    // date the instrument sent (file f carries day f + 1, 12:30).
    EXPECT_EQ(rows[1].name, sim::StoredFileName(t.s.device, 0));
    EXPECT_EQ(rows[1].name.size(), model == 100 ? 8u : 12u);
    EXPECT_EQ(rows[1].created, "2024/01/01 12:30");
    EXPECT_EQ(rows[0].created, "2024/01/03 12:30");
    EXPECT_EQ(files.ReceiveSelectedFiles(All(files), t.dir.path()), kStoredDone);
    EXPECT_EQ(t.s.prompter.Texts(), std::vector<std::string>{kMsgDone});
    // A success is no warning.
    EXPECT_EQ(t.s.prompter.messages[0].icon, platform::Icon::Information);
    EXPECT_EQ(t.s.prompter.messages[0].caption, "確認");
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
    for (const auto& row : rows) EXPECT_EQ(RecordsIn(t, files, row), 700u) << row.name;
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
  EXPECT_EQ(files.FilesNotWritten(), 1u);
  ASSERT_EQ(t.s.prompter.messages.size(), 2u);
  EXPECT_NE(t.s.prompter.messages[0].text.find("../evil.VKD"), std::string::npos);
}

TEST(StoredFilesTransferTest, UnsupportedVersionIsNotWritten) {
  StoredFiles t("files=1;model=220;fileVersion=100");
  CStoredFiles files(t.s.link, t.view, t.progress);
  ASSERT_TRUE(files.Begin());
  EXPECT_EQ(files.ReceiveSelectedFiles(All(files), t.dir.path()), kStoredBadVersion);
  EXPECT_EQ(t.s.prompter.Texts(), std::vector<std::string>{kMsgBadFileVersion});
  EXPECT_EQ(t.s.prompter.messages[0].icon, platform::Icon::Warning);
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

// A directory entry damaged on the line (a byte lost, a byte's top bit
// flipped: here the online entry, first of the list) is never taken for a
// file: the whole list is asked for again, and the fetch writes exactly the
// instrument's files under their own names.
TEST(StoredFilesTransferTest, DamagedEntryIsAskedForAgainNeverWritten) {
  for (int32_t model : {100, 320}) {
    for (bool drop : {true, false}) {
      SCOPED_TRACE(std::to_string(model) + (drop ? " drop" : " corrupt"));
      StoredFiles t("files=2;fileRecords=50;model=" + std::to_string(model));
      t.s.device.Reconfigure([&](sim::SimConfig& c) { (drop ? c.drop : c.corrupt).count = 1; });
      CStoredFiles files(t.s.link, t.view, t.progress);
      ASSERT_TRUE(files.Begin());
      EXPECT_EQ(files.LastListing(), kStoredDone);
      EXPECT_EQ(t.s.device.CountOf("DR"), 2);
      std::set<std::string> listed, expected;
      for (const auto& row : files.List().rows()) listed.insert(row.name);
      for (int f = 0; f < 2; ++f) expected.insert(sim::StoredFileName(t.s.device, f));
      EXPECT_EQ(listed, expected);
      ASSERT_EQ(files.ReceiveSelectedFiles(All(files), t.dir.path()), kStoredDone);
      std::set<std::string> written;
      for (const auto& e : std::filesystem::directory_iterator(t.dir.path()))
        written.insert(e.path().filename().string());
      std::set<std::string> onDisk;
      for (std::string name : expected) {
        while (name.back() == ' ') name.pop_back();
        onDisk.insert(model == 100 ? name + ".VKD" : name);
      }
      EXPECT_EQ(written, onDisk);
    }
  }
}

// An instrument whose every reply arrives damaged lists nothing: the listing
// fails with its message after the repeats.
TEST(StoredFilesTransferTest, ListingThatStaysDamagedFails) {
  StoredFiles t("files=2;model=100");
  t.s.device.Reconfigure([](sim::SimConfig& c) { c.drop.count = 100; });
  CStoredFiles files(t.s.link, t.view, t.progress);
  ASSERT_TRUE(files.Begin());
  EXPECT_TRUE(files.List().rows().empty());
  EXPECT_EQ(t.s.device.CountOf("DR"), 4);
  const int result = files.LastListing();
  ASSERT_TRUE(result == kStoredDamaged || result == kStoredTimeout) << result;
  EXPECT_EQ(t.s.prompter.Texts(),
            std::vector<std::string>{result == kStoredDamaged ? kMsgCommFailed : kMsgTimeout});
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

// A cancel during the listing: "ESC" goes to the instrument, the rows listed
// before it stay, and the instrument takes the next request.
TEST(StoredFilesTransferTest, CancelDuringTheListingSendsEscape) {
  for (int32_t model : {100, 320}) {
    SCOPED_TRACE(model);
    StoredFiles t("files=6;fileRecords=300;model=" + std::to_string(model));
    t.s.device.ClearReceived();
    CStoredFiles files(t.s.link, t.view, t.progress);
    t.s.prompter.onPump = [&] {
      if (files.Busy() && t.s.device.CountOf("ACK") == 2) files.RequestCancel();
    };
    ASSERT_TRUE(files.Begin());
    t.s.prompter.onPump = nullptr;
    EXPECT_EQ(t.s.device.CountOf("DR"), 1);
    EXPECT_EQ(t.s.device.CountOf("ESC"), 1);
    EXPECT_EQ(t.s.prompter.Texts(), std::vector<std::string>{kMsgCancelled});
    EXPECT_EQ(t.view.status.back(), kMsgCancelled);
    EXPECT_FALSE(files.Busy());
    ASSERT_EQ(files.List().rows().size(), 1u);  // the entry acknowledged before the cancel
    EXPECT_EQ(files.ReceiveSelectedFiles({0}, t.dir.path()), kStoredDone);
    EXPECT_EQ(RecordsIn(t, files, files.List().rows()[0]), 300u);
  }
}

// A cancel during a fetch: "ESC", no file (not even part of one) on disk, the
// later selected files are not asked for, and the next fetch is whole.
TEST(StoredFilesTransferTest, CancelDuringAFetchLeavesNothingOnDisk) {
  for (int32_t model : {100, 320}) {
    SCOPED_TRACE(model);
    StoredFiles t("files=2;fileRecords=30000;model=" + std::to_string(model));
    CStoredFiles files(t.s.link, t.view, t.progress);
    ASSERT_TRUE(files.Begin());
    t.s.device.ClearReceived();
    t.s.prompter.onPump = [&] {
      if (files.Busy() && t.s.device.CountOf("ACK") == 3) files.RequestCancel();
    };
    EXPECT_EQ(files.ReceiveSelectedFiles(All(files), t.dir.path()), kStoredCancelled);
    t.s.prompter.onPump = nullptr;
    EXPECT_EQ(t.s.device.CountOf("FR"), 1);
    EXPECT_EQ(t.s.device.CountOf("ACK"), 3);
    EXPECT_EQ(t.s.device.CountOf("ESC"), 1);
    EXPECT_TRUE(std::filesystem::is_empty(t.dir.path()));
    EXPECT_EQ(t.s.prompter.Texts(), std::vector<std::string>{kMsgCancelled});
    EXPECT_EQ(t.view.status.back(), kMsgCancelled);
    EXPECT_TRUE(t.view.receiveEnabled);
    EXPECT_FALSE(files.Busy());
    EXPECT_EQ(files.ReceiveSelectedFiles(All(files), t.dir.path()), kStoredDone);
    for (const auto& row : files.List().rows()) EXPECT_EQ(RecordsIn(t, files, row), 30000u);
  }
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
  // The instrument's next line can already wait in the receive ring when an
  // "ACK" goes out, so two may go out between pumps: cancel from the fifth on.
  s.prompter.onPump = [&] {
    if (screen.Busy() && s.device.CountOf("ACK") >= 5) screen.RequestCancel();
  };
  EXPECT_EQ(screen.CaptureScreen(false), CScreenCapture::Result::Cancelled);
  EXPECT_EQ(s.device.CountOf("ESC"), 1);
  EXPECT_EQ(s.prompter.Texts(), std::vector<std::string>{kMsgCancelled});
}

// A capture that ends early while the instrument's next line is still on its
// way (it answers each "ACK" after 20 ms here): the next capture must not take
// that line for its own first one. Cancelled after the fifth "ACK"; timed out
// because the lines begin to come only just after the budget.
TEST(ScreenCaptureTest, LineOnItsWayAfterAnEarlyEndIsNotTakenByTheNextCapture) {
  struct Case {
    const char* name;
    int lagMs;
    bool cancel;
    CScreenCapture::Result result;
  } cases[] = {{"cancel", 20, true, CScreenCapture::Result::Cancelled},
               {"time-out", static_cast<int>(kScreenBudgetMs) + 20, false,
                CScreenCapture::Result::TimedOut}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::SimLink s("model=220;lag=" + std::to_string(c.lagMs));
    CScreenCapture screen(s.link);
    s.prompter.onPump = [&] {
      if (c.cancel && screen.Busy() && s.device.CountOf("ACK") >= 5) screen.RequestCancel();
    };
    ASSERT_EQ(screen.CaptureScreen(false), c.result);
    s.prompter.onPump = nullptr;
    s.device.Reconfigure([](sim::SimConfig& config) { config.lagMs = 0; });
    ASSERT_EQ(screen.CaptureScreen(true), CScreenCapture::Result::Complete);
    ASSERT_EQ(screen.Picture().count, static_cast<std::size_t>(kScreenWidth * kScreenHeight));
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x)
        ASSERT_EQ(screen.Picture().At(x, y), PixelColour(sim::ScreenPixel(true, x, y)))
            << x << "," << y;
  }
}

}  // namespace
}  // namespace lmr::link
