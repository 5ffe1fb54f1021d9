// Automatic saving: file names, the request rules and the worker's file.
#include <gtest/gtest.h>

#include <algorithm>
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
    for (int32_t i = 0; i <= back->last; ++i) out.push_back(back->ring[i].code & 0xFFFF);
    return out;
  }

  std::unique_ptr<CaptureInfo> info = std::make_unique<CaptureInfo>();
  test::ScriptedPrompter prompter;
  test::TempDir dir;
  AutoSaveSetup setup;
};

TEST(AutoSaveChunk, RecordsPerFileForEachOfferedSize) {
  // Eight-byte records: a megabyte holds 250,000 of them.
  const int32_t sizeToChunk[][2] = {{1, 250000},   {2, 500000},   {4, 1000000}, {8, 2000000},
                                    {16, 4000000}, {32, 8000000}, {0, 0},       {3, 0},
                                    {64, 0},       {-8, 0}};
  for (auto [size, chunk] : sizeToChunk) EXPECT_EQ(AutoSaveChunkFor(size), chunk) << size;
  // The largest file is the default chunk of a new capture.
  EXPECT_EQ(AutoSaveChunkFor(32), kDefaultAutoSaveChunk);
}

TEST_F(AutoSaveTest, FileNamesByPrefixAndLocalTime) {
  EXPECT_EQ(AutoSaveFileName(0, kWhen), "LmrTrigsv_20240131_235959.VKD");
  EXPECT_EQ(AutoSaveFileName(1, kWhen), "LmrAuto_20240131_235959.VKD");
  EXPECT_EQ(AutoSaveFileName(1, kWhen, 1), "LmrAuto_20240131_235959.VKD");
  EXPECT_EQ(AutoSaveFileName(0, kWhen, 12), "LmrTrigsv_20240131_235959_12.VKD");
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

// Saves that follow within one second keep every file: the first file of a
// second takes the plain name, later ones "_2", "_3", ... (per prefix), and
// every name sorts after the one before.
TEST_F(AutoSaveTest, SavesWithinOneSecondGetDistinctNames) {
  test::ManualClock clock;
  clock.now = 0;
  setup.now = [&clock] { return kWhen + static_cast<std::time_t>(clock.NowMs() / 1000); };
  struct Step {
    uint32_t advanceMs;
    int kind;
    int32_t from, to;
    const char* name;
  };
  const Step steps[] = {
      {0, 2, 0, 2, "LmrAuto_20240131_235959.VKD"},
      {400, 2, 10, 11, "LmrAuto_20240131_235959_2.VKD"},
      {0, 0, 40, 40, "LmrTrigsv_20240131_235959.VKD"},
      {500, 2, 20, 20, "LmrAuto_20240131_235959_3.VKD"},
      {0, 1, 41, 42, "LmrTrigsv_20240131_235959_2.VKD"},
      {100, 2, 30, 31, "LmrAuto_20240201_000000.VKD"},
  };
  for (const Step& step : steps) {
    clock.Advance(step.advanceMs);
    RequestAutoSave(*info, step.kind, step.from, step.to, setup);
    WaitForAutoSave(*info);
  }
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "LmrAuto_20240131_235959.VKD", "LmrAuto_20240131_235959_2.VKD",
                       "LmrAuto_20240131_235959_3.VKD", "LmrAuto_20240201_000000.VKD",
                       "LmrTrigsv_20240131_235959.VKD", "LmrTrigsv_20240131_235959_2.VKD"}));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    std::vector<uint32_t> expected;
    for (int32_t k = step.from; k <= step.to; ++k) expected.push_back(static_cast<uint32_t>(k));
    EXPECT_EQ(SavedWords(dir / step.name), expected);
  }
  EXPECT_TRUE(prompter.messages.empty());
}

// Whatever already lies at a name (a file of an earlier run, a folder, a
// dangling link) is left alone and the save takes the next free name.
TEST_F(AutoSaveTest, NothingAtAnAutomaticNameIsReplaced) {
  { std::ofstream(dir / "LmrAuto_20240131_235959.VKD") << "earlier run"; }
  std::filesystem::create_directory(dir / "LmrAuto_20240131_235959_2.VKD");
  std::filesystem::create_symlink(dir / "absent", dir / "LmrAuto_20240131_235959_3.VKD");
  RequestAutoSave(*info, 2, 5, 7, setup);
  WaitForAutoSave(*info);
  EXPECT_EQ(test::ReadWhole(dir / "LmrAuto_20240131_235959.VKD"), "earlier run");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "LmrAuto_20240131_235959_2.VKD"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "LmrAuto_20240131_235959_3.VKD"));
  EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
  EXPECT_EQ(SavedWords(dir / "LmrAuto_20240131_235959_4.VKD"), (std::vector<uint32_t>{5, 6, 7}));
  EXPECT_TRUE(prompter.messages.empty());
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
  // A folder that takes no files, whoever runs the test.
  setup.folder = "/proc";
  RequestAutoSave(*info, 2, 0, 9, setup);
  WaitForAutoSave(*info);
  EXPECT_FALSE(info->autoSaveBusy);
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_NE(prompter.messages[0].text.find("LmrAuto_20240131_235959.VKD"), std::string::npos);
}

}  // namespace
}  // namespace lmr::capture
