// Stored files: listing rows, the safe target name and the capture file
// written from a received image.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "link/StoredFiles.h"
#include "support/Doubles.h"

namespace lmr::link {
namespace {

// A "DD" reply as it arrives: the entry and the terminator.
DirectoryEntry Decode(const std::string& body, bool text) {
  // The terminator is appended with an explicit length of 4 because it holds zero bytes, which
  // would end a C string literal early.
  const std::string s = body + std::string("\xFF\x00\xFF\x00", 4);
  return DecodeDirectoryEntry(reinterpret_cast<const uint8_t*>(s.data()), s.size(), text);
}

// Only Listed entries give a row; Ignored and Damaged both become nullopt, so tests that must tell
// those two apart call Decode directly.
std::optional<StoredFileRow> Entry(const std::string& body, bool text) {
  DirectoryEntry e = Decode(body, text);
  if (e.kind != DirectoryEntry::Kind::Listed) return std::nullopt;
  return e.row;
}

TEST(StoredFilesTest, DirectoryEntriesOfBothDialects) {
  // Text layout traced: after "DD" come four number digits (0003), an eight-character name
  // (CAPT0001), four size digits (0123) and ten date digits (2401310500), rendered as 2024/01/31
  // 05:00.
  auto text = Entry("DD0003CAPT000101232401310500", true);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->number, "0003");
  EXPECT_EQ(text->name, "CAPT0001");
  EXPECT_EQ(text->size, "0123");
  EXPECT_EQ(text->created, "2024/01/31 05:00");  // digits 2401310500
  // Framed layout: the name field is twelve characters and keeps its trailing spaces in the row;
  // size 0040 follows, then date 2312312359, which renders as 2023/12/31 23:59.
  auto framed = Entry("DD0012LOG1.VKD    00402312312359", false);
  ASSERT_TRUE(framed);
  EXPECT_EQ(framed->name, "LOG1.VKD    ");
  EXPECT_EQ(framed->size, "0040");
  EXPECT_EQ(framed->created, "2023/12/31 23:59");
  // These entries are well formed but decode as Ignored rather than Damaged, so they are not
  // listed and no fresh listing is needed.
  EXPECT_EQ(Decode("DD0001ONLINE  01232401310500", true).kind, DirectoryEntry::Kind::Ignored);
  EXPECT_EQ(Decode("DD0001NO_DAT      01232401310500", false).kind, DirectoryEntry::Kind::Ignored);
}

// The entry has no checksum: a byte lost, added or damaged on the line shows
// in its form, and such an entry is never taken for a file.
TEST(StoredFilesTest, DamagedDirectoryEntriesAreRecognised) {
  struct Case {
    const char* what;
    std::string body;
    bool text;
  };
  // Each case alters a well-formed entry in one way. The literals are split after a hex escape so
  // that the following digit or letter is not read as part of the escape.
  const Case cases[] = {
      {"short", "DD0001SHORT", false},
      {"byte lost in the online name", "DD0000ONLIE  00002401011200", true},
      {"byte lost in a name", "DD0012LOG.VKD    00402312312359", false},
      {"byte added", "DD0012LOG1.VKD     00402312312359", false},
      {"top bit of a name byte",
       "DD0000ONLI\xCD"
       "E  00002401011200",
       true},
      {"top bit of a padding space", "DD0012LOG1.VKD \xA0  00402312312359", false},
      {"control byte in a name", "DD0012LOG1\x01VKD    00402312312359", false},
      {"number digit",
       "DD00\xB1"
       "2LOG1.VKD    00402312312359",
       false},
      {"size digit",
       "DD0012LOG1.VKD    00\xB4"
       "02312312359",
       false},
      {"date digit",
       "DD0012LOG1.VKD    0040231231\xB2"
       "59",
       false},
  };
  // Every case must be Damaged, not merely unlisted: Ignored would let damage to an ignored entry
  // pass without the list being asked for again.
  for (const auto& c : cases)
    EXPECT_EQ(Decode(c.body, c.text).kind, DirectoryEntry::Kind::Damaged) << c.what;
}

// File data blocks as the instrument sends them.
std::vector<uint8_t> TextBlock(const std::vector<uint8_t>& data) {
  // Text block: "FD", the data bytes, the complement of their 8-bit sum, then the terminator. For
  // data 12 00 34 56 the sum is 0x9C and the check byte is 0x63.
  std::string b = "FD";
  uint8_t sum = 0;
  // The cast keeps the sum modulo 256, as the instrument's one-byte check does.
  for (uint8_t d : data) sum = static_cast<uint8_t>(sum + d), b += static_cast<char>(d);
  b += static_cast<char>(~sum);
  b += std::string("\xFF\x00\xFF\x00", 4);
  return {b.begin(), b.end()};
}

// Framed block: "FG", a big-endian 32-bit length counting data plus 8 framing bytes (2 tag, 4
// length, 2 check), the data, then a big-endian 16-bit check. Four data bytes give n = 12.
std::vector<uint8_t> FramedBlock(const std::vector<uint8_t>& data) {
  const auto n = static_cast<uint32_t>(data.size() + 8);
  std::string b = "FG";
  for (int shift : {24, 16, 8, 0}) b += static_cast<char>(n >> shift);
  for (uint8_t d : data) b += static_cast<char>(d);
  uint32_t sum = 0;
  // The sum covers tag, length and data, but not the check bytes appended after it.
  for (char c : b) sum += static_cast<uint8_t>(c);
  const auto check = static_cast<uint16_t>(~sum);
  b += static_cast<char>(check >> 8);
  b += static_cast<char>(check);
  return {b.begin(), b.end()};
}

// A block holds whole 16-bit words and passes its check; a byte lost on the
// line is seen even where the text dialect's 8-bit sum cannot see it (a zero).
TEST(StoredFilesTest, FileBlocksArriveWhole) {
  const std::vector<uint8_t> data = {0x12, 0x00, 0x34, 0x56};
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    bool text;
    bool ok;
  };
  std::vector<uint8_t> zeroLost = TextBlock(data);
  // Index 3 is the 0x00 data byte after "FD" and 0x12. It adds nothing to the sum, so only the
  // whole-word rule can reject the block.
  zeroLost.erase(zeroLost.begin() + 3);  // the sum stays right
  std::vector<uint8_t> flipped = TextBlock(data);
  // Index 4 is the 0x34 data byte; flipping its top bit changes the sum, so the check byte no
  // longer matches.
  flipped[4] ^= 0x80;
  const Case cases[] = {
      {"text", TextBlock(data), true, true},
      {"text, a zero byte lost", zeroLost, true, false},
      {"text, a bit flipped", flipped, true, false},
      {"text, odd data", TextBlock({1, 2, 3}), true, false},
      {"text, too short", {'F', 'D', 0xFF, 0x00, 0xFF, 0x00}, true, false},
      {"framed", FramedBlock(data), false, true},
      {"framed, odd data", FramedBlock({1, 2, 3}), false, false},
      {"framed, too short", {'F', 'G', 0, 0, 0, 6}, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FileBlockOk(c.block.data(), static_cast<uint32_t>(c.block.size()), c.text), c.ok)
        << c.what;
}

TEST(StoredFilesTest, ListPutsNumber9999FirstAndOthersAtNumberPlusOne) {
  StoredFileList list;
  auto row = [](const char* number) { return StoredFileRow{number, "", "", number}; };
  // By the rule in the test name, 0000 would go to position 1 and 0001 to position 2. Both are
  // past the end, so both are appended; 9999 then goes in front.
  list.Insert(row("0000"));
  list.Insert(row("0001"));
  list.Insert(row("9999"));
  list.Insert(row("0007"));  // past the end: appended
  std::vector<std::string> order;
  for (const auto& r : list.rows()) order.push_back(r.number);
  EXPECT_EQ(order, (std::vector<std::string>{"9999", "0000", "0001", "0007"}));
}

TEST(StoredFilesTest, TargetNamesThatWouldLeaveTheFolderAreRefused) {
  const std::filesystem::path folder = "/data/out";
  // Model 120 keeps the listed name without its trailing spaces; model 100 gets ".VKD" added.
  EXPECT_EQ(StoredFileTarget(folder, "LOG1.VKD    ", 120), folder / "LOG1.VKD");
  EXPECT_EQ(StoredFileTarget(folder, "CAPT0001", 100), folder / "CAPT0001.VKD");
  // Refused: empty or blank names, dot entries, either path separator, an embedded zero byte
  // (hence the explicit length 3), a top-bit byte and DEL.
  for (const std::string& bad : std::vector<std::string>{"", "     ", "..", ".", "../x", "a/b",
                                                         "a\\b", std::string("a\0b", 3),
                                                         "ONLI\xCD"
                                                         "E",
                                                         "A\x7F"})
    EXPECT_FALSE(StoredFileTarget(folder, bad, 120)) << bad;
}

TEST(StoredFilesTest, ImageVersionAndRecordForm) {
  std::vector<uint16_t> image(600, 0);
  image[0] = 0xA000, image[1] = 0xA002, image[2] = 0xA000, image[3] = 0xA001;
  // Traced from the first four words: A000 A002 A000 A001 give 201, and A000 A001 A000 A000 give
  // 100.
  EXPECT_EQ(ImageVersion(image.data(), image.size()), 201);
  EXPECT_TRUE(ImageVersionSupported(201));
  image[1] = 0xA001, image[3] = 0xA000;
  EXPECT_EQ(ImageVersion(image.data(), image.size()), 100);
  EXPECT_FALSE(ImageVersionSupported(100));
  // Fewer than four words give -1.
  EXPECT_EQ(ImageVersion(image.data(), 3), -1);

  // Traced from the cases: model 100 reads wide records from word 16; model 120 from word 8; model
  // 220 from word 9 being 0x0200; model 320 with word 8 = 0x0100 also has logic.
  struct Case {
    int32_t model;
    uint16_t word8, word9, word16;
    bool wide, logic;
  } cases[] = {{100, 0, 0, 1, true, false},           {100, 0, 0, 0, false, false},
               {120, 0x0001, 0x0000, 0, true, false}, {120, 0x0000, 0x0400, 0, false, false},
               {220, 0x0000, 0x0200, 0, true, false}, {320, 0x0100, 0x0300, 0, true, true}};
  for (const auto& c : cases) {
    // 20000 words are enough for every model's header, so each case yields a layout.
    std::vector<uint16_t> img(20000, 0);
    img[8] = c.word8, img[9] = c.word9, img[16] = c.word16;
    auto l = ImageRecordLayout(img.data(), img.size(), c.model);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->wide, c.wide) << c.model << " " << c.word9;
    EXPECT_EQ(l->logic, c.logic);
  }
  // A 100-word image is too short for the model 100 layout.
  EXPECT_FALSE(ImageRecordLayout(image.data(), 100, 100));
  std::vector<uint16_t> withLogic(1000, 0);
  withLogic[8] = 0x0100;
  // The logic flag in word 8 gives model 120 no layout at all.
  EXPECT_FALSE(ImageRecordLayout(withLogic.data(), withLogic.size(), 120));
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t U32At(const std::vector<uint8_t>& b, std::size_t at) {
  // The top byte is cast to 32 bits before the shift by 24, so the high bit never lands in the
  // sign bit of an int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(StoredFilesTest, CaptureFileOfAFramedModelImage) {
  test::TempDir dir;
  // 512 header words, then 4 record words, which are two wide records of two words each because
  // word 8 is 1.
  std::vector<uint16_t> image(512 + 4, 0);
  image[0] = 0x30A0, image[8] = 0x0001;  // wide ASYNC records
  image[512] = 0x1041, image[513] = 0x0F0C, image[514] = 0x2042, image[515] = 0x0000;
  auto path = dir / "A.VKD";
  ASSERT_EQ(WriteImageCaptureFile(image.data(), image.size(), 120, path), "");
  auto b = ReadBytes(path);
  // Size traced: 25 bytes of start marker and version, 1024 for the 512 header words, 8 for two
  // 32-bit records, and 18 for the end marker.
  ASSERT_EQ(b.size(), 20u + 5 + 1024 + 8 + 18);
  EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 20), "<<## TOP Start ##>>");
  EXPECT_EQ(std::string(b.begin() + 21, b.begin() + 25), "0201");
  EXPECT_EQ(b[25], 0xA0);  // image word 0, little-endian
  EXPECT_EQ(b[26], 0x30);
  // A wide record joins its two words with the first word in the high half, and the value is
  // stored little-endian.
  EXPECT_EQ(U32At(b, 25 + 1024), 0x10410F0Cu);
  EXPECT_EQ(U32At(b, 25 + 1028), 0x20420000u);
  EXPECT_EQ(std::string(b.end() - 17, b.end()), "<<## TOP End ##>>");
}

TEST(StoredFilesTest, CaptureFileOfAQm10AImageCarriesItsCount) {
  test::TempDir dir;
  // Model 100: only the first 126 header words are written, and a 32-bit record count fills the
  // place of words 126 and 127.
  std::vector<uint16_t> image(128 + 3, 0);
  image[126] = 0xDEAD;  // not written: the count takes its place
  image[128] = 0x1041, image[129] = 0x2042, image[130] = 0x1043;
  auto path = dir / "B.VKD";
  ASSERT_EQ(WriteImageCaptureFile(image.data(), image.size(), 100, path), "");
  auto b = ReadBytes(path);
  ASSERT_EQ(b.size(), 25u + 252 + 4 + 12 + 18);
  EXPECT_EQ(U32At(b, 25 + 252), 3u);
  // Each narrow record word becomes a 32-bit value holding it in the high half: 0x1041 gives
  // 0x10410000. The size is 25 + 252 + 4 + 3 × 4 + 18.
  EXPECT_EQ(U32At(b, 25 + 256), 0x10410000u);
  EXPECT_EQ(U32At(b, 25 + 264), 0x10430000u);
}

TEST(StoredFilesTest, UnwritableTargetGivesAMessageAndLeavesNoFile) {
  test::TempDir dir;
  std::vector<uint16_t> image(600, 0);
  auto path = dir / "missing" / "C.VKD";
  // A non-empty return is the error message; here the parent folder does not exist.
  EXPECT_NE(WriteImageCaptureFile(image.data(), image.size(), 120, path), "");
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace lmr::link
