// Update files: the version bytes, the record rule and the writer that uses it.
#include <gtest/gtest.h>

#include <stdexcept>

#include "link/FirmwareFile.h"

namespace lmr::link {
namespace {

// The first byte plays no part; bytes 1 to 3 give two decimal digits each, so 0x01 0x02 0x34 reads
// as 010234, that is 10234.
TEST(FirmwareFileTest, VersionIsTheSixDigitsReadAsDecimal) {
  std::vector<uint8_t> f{0xEE, 0x01, 0x02, 0x34};
  EXPECT_EQ(VkyVersion(f), 10234);
  f = {0, 0x02, 0x00, 0x00};
  EXPECT_EQ(VkyVersion(f), 20000);
  // Three bytes are too few to hold the version, so there is none.
  f = {0, 0x01, 0x02};
  EXPECT_EQ(VkyVersion(f), std::nullopt);
}

TEST(FirmwareFileTest, WrittenLinesReadBackExactlyForOddAndEvenLengths) {
  // Lines of length 3, 12 and 8 mix odd and even lengths, so both sides of the length rule are
  // read back.
  std::vector<std::string> lines{"S00", "S1130000ABCD", "S2A12345", "XMK", "S9F"};
  auto file = MakeVkyFile(19999, lines);
  EXPECT_EQ(VkyVersion(file), 19999);
  VkyCursor cursor(file);
  std::string line;
  for (const auto& expected : lines) {
    ASSERT_EQ(cursor.Next(line), VkyCursor::Result::Line);
    EXPECT_EQ(line, expected);
  }
  EXPECT_EQ(cursor.Next(line), VkyCursor::Result::EndOfFile);
  // Where "MK" stands matters: "XMK" ends a section, "MKX" does not.
  EXPECT_TRUE(VkyCursor::IsSectionEnd("XMK"));
  EXPECT_FALSE(VkyCursor::IsSectionEnd("MKX"));
}

TEST(FirmwareFileTest, RecordLayoutFollowsTheLengthRule) {
  // Even length 8: three characters and (8 - 2) / 2 = 3 data bytes, the last
  // digit cut off when the line is formed.
  auto file = MakeVkyFile(1, {"S1A12345"});
  // Four version bytes, one length byte, the three leading characters and three data bytes.
  ASSERT_EQ(file.size(), 4u + 1 + 3 + 3);
  EXPECT_EQ(DecodeVkyLength(file[4]), 8);
  EXPECT_EQ(file[4], EncodeVkyLength(8));
  // Offsets 5 to 7 hold "S1A", so the pairs start at 8, and the lone fifth digit 5 is stored as
  // 0x50.
  EXPECT_EQ(file[8], 0x12);
  EXPECT_EQ(file[10], 0x50);
}

TEST(FirmwareFileTest, CutOrImpossibleRecordsAreBroken) {
  auto file = MakeVkyFile(1, {"S1130000ABCD"});
  std::string line;
  auto cut = file;
  cut.pop_back();
  VkyCursor c1(cut);
  EXPECT_EQ(c1.Next(line), VkyCursor::Result::Broken);
  auto tooShort = file;
  // A length of 2 is shorter than the three characters every record carries.
  tooShort[4] = EncodeVkyLength(2);
  VkyCursor c2(tooShort);
  EXPECT_EQ(c2.Next(line), VkyCursor::Result::Broken);
}

// Only a file that can be sent to its end counts as an update file.
TEST(FirmwareFileTest, CompleteFilesAreThoseThatCanBeSentWhole) {
  const auto whole = MakeVkyFile(10300, {"S00ABCD", "SMK", "S1012"});
  auto cut = whole;
  cut.pop_back();
  auto controlCharacter = whole;
  // Offset 5 follows the four version bytes and the length byte.
  controlCharacter[5] = '\n';  // the first line's first character
  const std::string text = "This is a text file, not an update.\n";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool complete;
  } cases[] = {
      {"whole", whole, true},
      {"first section only", MakeVkyFile(10300, {"S00ABCD", "SMK"}), true},
      {"no section end", MakeVkyFile(10300, {"S00ABCD", "S01ABCD"}), false},
      {"last record cut", cut, false},
      {"line with a control character", controlCharacter, false},
      {"version only", {0, 1, 2, 3}, false},
      {"too short for a version", {0, 1}, false},
      {"text", std::vector<uint8_t>(text.begin(), text.end()), false},
  };
  // Ending right after "MK" passes, but a cut record after it fails, and so does a file with no
  // "MK" at all.
  for (const auto& c : cases) EXPECT_EQ(VkyComplete(c.bytes), c.complete) << c.name;
}

TEST(FirmwareFileTest, WriterRefusesWhatTheFormatCannotHold) {
  // "S1" is under three characters, "S11G" has a non-hex digit, and 1000000 needs seven digits
  // where the version bytes hold six.
  EXPECT_THROW(MakeVkyFile(1, {"S1"}), std::invalid_argument);
  EXPECT_THROW(MakeVkyFile(1, {"S11G"}), std::invalid_argument);
  EXPECT_THROW(MakeVkyFile(1, {std::string(256, '0')}), std::invalid_argument);
  EXPECT_THROW(MakeVkyFile(1000000, {}), std::invalid_argument);
}

}  // namespace
}  // namespace lmr::link
