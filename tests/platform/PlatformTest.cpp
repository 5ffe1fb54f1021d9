// The platform seam: cp932 conversion and the write-then-rename rule.
#include <gtest/gtest.h>

#include <fstream>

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

}  // namespace
}  // namespace lmr::platform
