// The platform seam: cp932 conversion and the write-then-rename rule.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/Archive.h"
#include "platform/Cp932.h"
#include "platform/Paths.h"
#include "support/Doubles.h"

namespace lmr::platform {
namespace {

TEST(Cp932, RoundTripsJapaneseAndAscii) {
  struct Case {
    std::string utf8;
    std::string cp932;
  };
  const Case cases[] = {
      {"ABC", "ABC"},
      {"確認", "\x8a\x6d\x94\x46"},
      {"無題", "\x96\xb3\x91\xe8"},
      {"ｱ", "\xb1"},  // half-width katakana is one byte
      {"＊", "\x81\x96"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToCp932(c.utf8), c.cp932) << c.utf8;
    EXPECT_EQ(FromCp932(c.cp932), c.utf8) << c.utf8;
  }
}

TEST(Cp932, BadInputIsReplacedNotDropped) {
  EXPECT_EQ(ToCp932("A\xF0\x9F\x98\x80" "B"), "A?B");  // an emoji has no cp932 form
  EXPECT_EQ(FromCp932("A\x81"), "A\xEF\xBF\xBD");      // a lead byte with no trail byte
}

TEST(AtomicWrite, FailedWriteKeepsThePreviousFile) {
  test::TempDir dir;
  auto target = dir / "a.bin";
  { std::ofstream(target) << "old"; }
  bool ok = WriteFileAtomically(target, [](const std::filesystem::path& tmp) {
    std::ofstream(tmp) << "partial";
    return false;
  });
  EXPECT_FALSE(ok);
  std::ifstream in(target);
  std::string s;
  in >> s;
  EXPECT_EQ(s, "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicWrite, SuccessfulWriteReplacesTheFile) {
  test::TempDir dir;
  auto target = dir / "a.bin";
  { std::ofstream(target) << "old"; }
  ASSERT_TRUE(WriteFileAtomically(target, [](const std::filesystem::path& tmp) {
    std::ofstream(tmp) << "new";
    return true;
  }));
  std::ifstream in(target);
  std::string s;
  in >> s;
  EXPECT_EQ(s, "new");
}

std::string Contents(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Write(const std::filesystem::path& target, const std::string& text) {
  return WriteFileAtomically(target, [&](const std::filesystem::path& tmp) {
    std::ofstream(tmp) << text;
    return true;
  });
}

// A process id that belongs to no running process.
int EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(AtomicWrite, StaleTemporariesOfTheTargetGoWithTheNextSave) {
  test::TempDir dir;
  const auto target = dir / "cap.VKD";
  const std::string ended = std::to_string(EndedProcess());
  const std::string alive = std::to_string(::getppid());
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {".cap.VKD.tmp" + ended + "_0", true},
      {".cap.VKD.tmp" + ended + "_17", true},
      {".cap.VKD.tmp" + alive + "_0", false},     // a save still running elsewhere
      {".other.VKD.tmp" + ended + "_0", false},   // another target's
      {".cap.VKD.tmp" + ended + "_0x", false},    // not a name the program makes
      {"cap.VKD.tmp" + ended + "_0", false},
  };
  for (const auto& c : cases) std::ofstream(dir / c.name) << "left over";
  ASSERT_TRUE(Write(target, "new"));
  for (const auto& c : cases)
    EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed) << c.name;
  EXPECT_EQ(Contents(target), "new");
}

TEST(AtomicWrite, ReadOnlyTargetIsRefusedAndKept) {
  test::TempDir dir;
  const auto target = dir / "a.bin";
  std::ofstream(target) << "old";
  std::filesystem::permissions(target, std::filesystem::perms::owner_read);
  EXPECT_TRUE(TargetIsReadOnly(target));
  EXPECT_FALSE(Write(target, "new"));
  EXPECT_EQ(Contents(target), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A folder in the target's place (or where its link ends) is refused before
// anything is written, and the message says the target is a folder; the
// message of a read-only target and of a plain failure say theirs.
TEST(AtomicWrite, FolderTargetIsRefusedWithItsReason) {
  test::TempDir dir;
  const auto folder = dir / "sub.VKD";
  std::filesystem::create_directory(folder);
  const auto link = dir / "link.VKD";
  std::filesystem::create_directory_symlink(folder, link);
  const auto readOnly = dir / "ro.VKD";
  std::ofstream(readOnly) << "old";
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
  struct Case {
    std::filesystem::path target;
    SaveRefusal refusal;
    const char* message;  // part of the save error message
  };
  const Case cases[] = {
      {folder, SaveRefusal::Folder, "はフォルダーのため保存できません"},
      {link, SaveRefusal::Folder, "はフォルダーのため保存できません"},
      {readOnly, SaveRefusal::ReadOnly, "は読み取り専用のため保存できません"},
      {dir / "new.VKD", SaveRefusal::None, "への書き込み中にエラーが発生しました"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.string());
    EXPECT_EQ(SaveTargetRefusal(c.target), c.refusal);
    const std::string message = SaveErrorMessage(ArchiveError::None, 0, c.target);
    EXPECT_NE(message.find(c.target.string()), std::string::npos) << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
  EXPECT_FALSE(Write(folder, "new"));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST(AtomicWrite, SymbolicLinkIsSavedThroughToItsFile) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "real");
  const auto file = dir / "real" / "a.bin";
  std::ofstream(file) << "old";
  std::filesystem::create_symlink("real/a.bin", dir / "link1");
  std::filesystem::create_symlink(dir / "link1", dir / "link2");
  ASSERT_TRUE(Write(dir / "link2", "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link1"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link2"));
  EXPECT_EQ(Contents(file), "new");
  // A link to a file that does not exist yet creates that file.
  std::filesystem::create_symlink("real/b.bin", dir / "dangling");
  ASSERT_TRUE(Write(dir / "dangling", "made"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
  EXPECT_EQ(Contents(dir / "real" / "b.bin"), "made");
}

}  // namespace
}  // namespace lmr::platform
