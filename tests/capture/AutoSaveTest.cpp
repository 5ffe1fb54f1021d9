// Automatic saving: file names, the request rules and the worker's file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "capture/AutoSave.h"
#include "capture/CaptureFile.h"
#include "support/Doubles.h"

namespace lmr::capture {
namespace {

// 2024-01-31 23:59:59 UTC.
constexpr std::time_t kWhen = 1706745599;

class AutoSaveTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    Clear(*info);
    for (uint32_t k = 0; k < 1000; ++k) Append(*info, 0x10000000u | k, 0);
    setup.folder = dir.path();
    setup.prompter = &prompter;
    setup.now = [] { return kWhen; };
  }
  void TearDown() override { WaitForAutoSave(*info); }

  // The records of a saved file, read back into a second header.
  std::vector<uint32_t> SavedWords(const std::filesystem::path& file) {
    auto back = std::make_unique<CaptureInfo>();
    test::ScriptedPrompter quiet;
    EXPECT_EQ(ReadCaptureFile(file, *back, quiet).status, CaptureReadStatus::kOk);
    std::vector<uint32_t> out;
    for (int32_t i = 0; i <= back->last; ++i) out.push_back(Ring()[i].code & 0xFFFF);
    return out;
  }

  std::unique_ptr<CaptureInfo> info = std::make_unique<CaptureInfo>();
  test::ScriptedPrompter prompter;
  test::TempDir dir;
  AutoSaveSetup setup;
};

TEST_F(AutoSaveTest, FileNamesByPrefixAndLocalTime) {
  EXPECT_EQ(AutoSaveFileName(0, kWhen), "LmrTrigsv_20240131_235959.VKD");
  EXPECT_EQ(AutoSaveFileName(1, kWhen), "LmrAuto_20240131_235959.VKD");
  EXPECT_EQ(AutoSavePath("/data/saves", 1, kWhen).string(),
            "/data/saves/LmrAuto_20240131_235959.VKD");
}

TEST_F(AutoSaveTest, KindSelectsPrefixAndTheRangeIsSaved) {
  struct Case {
    int kind;
    int prefix;
    const char* name;
  };
  for (const Case& c :
       {Case{0, 0, "LmrTrigsv_20240131_235959.VKD"}, Case{1, 0, "LmrTrigsv_20240131_235959.VKD"},
        Case{2, 1, "LmrAuto_20240131_235959.VKD"}}) {
    SCOPED_TRACE(c.kind);
    std::filesystem::remove(dir / c.name);
    EXPECT_EQ(RequestAutoSave(*info, c.kind, 100, 104, setup), 105);
    WaitForAutoSave(*info);
    EXPECT_FALSE(info->autoSaveBusy);
    EXPECT_EQ(info->autoSaveKind, c.kind);
    EXPECT_EQ(info->autoSavePrefix, c.prefix);
    EXPECT_EQ(info->saveFirst, 100);
    EXPECT_EQ(info->saveLast, 104);
    EXPECT_EQ(SavedWords(dir / c.name), (std::vector<uint32_t>{100, 101, 102, 103, 104}));
  }
  EXPECT_TRUE(prompter.messages.empty());
}

// A request while a save runs is dropped whole: the running save keeps its
// kind, prefix and range, and the dropped records are skipped for good.
TEST_F(AutoSaveTest, RequestWhileBusyIsDropped) {
  info->autoSaveBusy = true;
  info->autoSaveKind = 1;
  info->autoSavePrefix = 0;
  info->saveFirst = 3;
  info->saveLast = 9;
  EXPECT_EQ(RequestAutoSave(*info, 2, 10, 20, setup), 21);
  EXPECT_EQ(info->autoSaveKind, 1);
  EXPECT_EQ(info->autoSavePrefix, 0);
  EXPECT_EQ(info->saveFirst, 3);
  EXPECT_EQ(info->saveLast, 9);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  info->autoSaveBusy = false;
}

TEST_F(AutoSaveTest, MissingFolderDropsSilently) {
  setup.folder = dir / "absent";
  EXPECT_EQ(RequestAutoSave(*info, 2, 0, 9, setup), 10);
  EXPECT_FALSE(info->autoSaveBusy);
  EXPECT_EQ(info->saveLast, 9);
  EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
  EXPECT_TRUE(prompter.messages.empty());
  // A plain file is not a folder either.
  { std::ofstream(dir / "plain") << "x"; }
  setup.folder = dir / "plain";
  RequestAutoSave(*info, 2, 0, 9, setup);
  EXPECT_FALSE(info->autoSaveBusy);
  // The successor of the ring's last index is 0.
  EXPECT_EQ(RequestAutoSave(*info, 2, 0, kCaptureCapacity - 1, setup), 0);
}

TEST_F(AutoSaveTest, SameSecondReplacesTheFirstFile) {
  RequestAutoSave(*info, 2, 0, 9, setup);
  WaitForAutoSave(*info);
  RequestAutoSave(*info, 2, 20, 22, setup);
  WaitForAutoSave(*info);
  EXPECT_EQ(SavedWords(dir / "LmrAuto_20240131_235959.VKD"), (std::vector<uint32_t>{20, 21, 22}));
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);  // no temporary file left behind
}

// Reception goes on appending while the worker writes its range.
TEST_F(AutoSaveTest, AppendingDuringTheSaveLeavesTheRangeIntact) {
  RequestAutoSave(*info, 2, 0, 999, setup);
  for (uint32_t k = 1000; k < 200000; ++k) Append(*info, 0x20000000u | (k & 0xFFFF), 0);
  WaitForAutoSave(*info);
  auto words = SavedWords(dir / "LmrAuto_20240131_235959.VKD");
  ASSERT_EQ(words.size(), 1000u);
  EXPECT_EQ(words.back(), 999u);
}

TEST_F(AutoSaveTest, FailedSaveShowsTheFileAndClearsBusy) {
  // A folder we may enter but whose target name is taken by a folder, so the
  // rename over it fails.
  std::filesystem::create_directory(dir / "LmrAuto_20240131_235959.VKD");
  { std::ofstream(dir / "LmrAuto_20240131_235959.VKD" / "inside") << "x"; }
  RequestAutoSave(*info, 2, 0, 9, setup);
  WaitForAutoSave(*info);
  EXPECT_FALSE(info->autoSaveBusy);
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_NE(prompter.messages[0].text.find("LmrAuto_20240131_235959.VKD"), std::string::npos);
}

}  // namespace
}  // namespace lmr::capture
