// The archive reader and writer: byte layout, texts, running out of data and
// failed writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "platform/Archive.h"
#include "support/Doubles.h"

namespace lmr::platform {
namespace {

// The writer appends to a vector, and the helper expects Close to succeed. The default bufferSize
// lets tests shrink it. EXPECT rather than ASSERT still returns the bytes when Close fails.
std::vector<uint8_t> Written(const std::function<void(ArchiveWriter&)>& fill,
                             size_t bufferSize = kArchiveBufferSize) {
  std::vector<uint8_t> out;
  ArchiveWriter w(out, bufferSize);
  fill(w);
  EXPECT_TRUE(w.Close());
  return out;
}

// Thirteen bytes for 1 + 2 + 4 + 4 + 2 show there is no padding. -2 is FE FF, and -100000
// (0xFFFE7960) is stored low byte first as 60 79 FE FF.
TEST(Archive, IntegersAreLittleEndianWithoutPadding) {
  auto bytes = Written([](ArchiveWriter& w) {
    w.Write(uint8_t{0xAB});
    w.Write(int16_t{-2});
    w.Write(uint32_t{0x12345678});
    w.Write(int32_t{-100000});
    w.Write(uint16_t{0xBEEF});
  });
  const std::vector<uint8_t> expected = {0xAB, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12,
                                         0x60, 0x79, 0xFE, 0xFF, 0xEF, 0xBE};
  EXPECT_EQ(bytes, expected);

  ArchiveReader r(bytes);
  uint8_t a = 0;
  int16_t b = 0;
  uint32_t c = 0;
  int32_t d = 0;
  uint16_t e = 0;
  // && short-circuits, so the first failed read ends the chain and the assertion stops the test.
  ASSERT_TRUE(r.Read(a) && r.Read(b) && r.Read(c) && r.Read(d) && r.Read(e));
  EXPECT_EQ(a, 0xAB);
  EXPECT_EQ(b, -2);
  EXPECT_EQ(c, 0x12345678u);
  EXPECT_EQ(d, -100000);
  EXPECT_EQ(e, 0xBEEF);
  // AtEnd holds only after exactly the 13 written bytes, and ok shows that no read failed.
  EXPECT_TRUE(r.AtEnd());
  EXPECT_TRUE(r.ok());
}

// Lengths below 255 take one prefix byte. From 255 on, the prefix is 0xFF followed by a 16-bit
// little-endian length: 1000 = 0x03E8 becomes FF E8 03.
TEST(Archive, TextLengthPrefixForms) {
  struct Case {
    size_t length;
    std::vector<uint8_t> prefix;
  };
  const Case cases[] = {
      {0, {0x00}},
      {22, {0x16}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {1000, {0xFF, 0xE8, 0x03}},
  };
  for (const auto& c : cases) {
    const std::string text(c.length, 'x');
    auto bytes = Written([&](ArchiveWriter& w) { w.Text(text); });
    // The size check proves the characters follow the prefix directly, with no terminator.
    ASSERT_EQ(bytes.size(), c.prefix.size() + c.length) << c.length;
    EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.length;
    ArchiveReader r(bytes);
    std::string back;
    EXPECT_TRUE(r.Text(back)) << c.length;
    EXPECT_EQ(back, text);
  }
}

// Seven bytes give two 16-bit reads and leave 3 bytes. The 32-bit read fails and leaves c
// untouched. The reader then stays failed: the next one-byte read fails too, even though bytes
// remain.
TEST(Archive, EndedEarlyKeepsTheValueAndStaysFailed) {
  const std::vector<uint8_t> bytes = {0x01, 0x00, 0x02, 0x00, 0x07, 0x07, 0x07};
  ArchiveReader r(bytes);
  uint16_t a = 0;
  uint16_t b = 0;
  uint32_t c = 0xCAFE;
  uint8_t d = 0x55;
  EXPECT_TRUE(r.Read(a));
  EXPECT_TRUE(r.Read(b));
  EXPECT_FALSE(r.Read(c));  // three bytes left, four wanted
  EXPECT_EQ(c, 0xCAFEu);
  EXPECT_EQ(r.error(), ArchiveError::EndedEarly);
  // The bytes after the failure are not handed out as the next value.
  EXPECT_FALSE(r.Read(d));
  EXPECT_EQ(d, 0x55);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
}

// Each case fails without touching the output string. A one-byte length of 5 with 2 characters
// ends early, and so does a 0xFF marker with only one byte of its 16-bit length.
TEST(Archive, TextRefusesImpossibleLengthsWithoutAllocatingThem) {
  struct Case {
    std::vector<uint8_t> bytes;
    ArchiveError error;
  };
  const Case cases[] = {
      {{0x05, 'a', 'b'}, ArchiveError::EndedEarly},
      {{0xFF, 0x00}, ArchiveError::EndedEarly},
      {{0xFF, 0xFE, 0xFF, 0x01}, ArchiveError::Malformed},  // wide-character marker
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, ArchiveError::Malformed},  // 2 GiB claimed
  };
  for (const auto& c : cases) {
    ArchiveReader r(c.bytes);
    std::string out = "kept";
    EXPECT_FALSE(r.Text(out));
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(r.error(), c.error);
  }
}

// Each loop writes 1 + 4 bytes, and every hundredth loop adds a 22-character text with its 1-byte
// prefix. A 16-byte buffer is not a multiple of 5, so values straddle refills.
TEST(Archive, FileReaderCrossesBufferBoundaries) {
  test::TempDir dir;
  const auto path = dir / "data.bin";
  // A small buffer forces every value and text to straddle refills.
  {
    ArchiveWriter w(16);
    ASSERT_TRUE(w.Create(path));
    for (uint32_t i = 0; i < 1000; ++i) {
      w.Write(static_cast<uint8_t>(i));
      // The product wraps modulo 2^32 as unsigned arithmetic, and the writer and reader compute it
      // alike.
      w.Write(i * 2654435761u);
      if (i % 100 == 0) w.Text("<<## Qm TOP Start ##>>");
    }
    ASSERT_TRUE(w.Close());
  }
  ArchiveReader r(16);
  ASSERT_TRUE(r.Open(path));
  for (uint32_t i = 0; i < 1000; ++i) {
    uint8_t a = 0;
    uint32_t b = 0;
    ASSERT_TRUE(r.Read(a) && r.Read(b)) << i;
    EXPECT_EQ(a, static_cast<uint8_t>(i));
    EXPECT_EQ(b, i * 2654435761u);
    if (i % 100 == 0) {
      std::string t;
      ASSERT_TRUE(r.Text(t));
      EXPECT_EQ(t, "<<## Qm TOP Start ##>>");
    }
  }
  EXPECT_TRUE(r.AtEnd());
  EXPECT_TRUE(r.ok());
  // 1000 × 5 value bytes plus 10 × 23 text bytes give 5230.
  EXPECT_EQ(r.position(), 1000u * 5 + 10u * 23);
}

// The 1000-byte block is larger than the 16-byte buffer. Writing 2 + 1000 + 4 bytes must give a
// 1006-byte file, with the block in its place between the two words.
TEST(Archive, LargeBlocksBypassTheBufferAndKeepTheirPlace) {
  test::TempDir dir;
  const auto path = dir / "blocks.bin";
  std::vector<uint8_t> block(1000);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
  {
    ArchiveWriter w(16);
    ASSERT_TRUE(w.Create(path));
    w.Write(uint16_t{0x1234});
    w.Bytes(block.data(), block.size());
    w.Write(uint32_t{0xDEADBEEF});
    EXPECT_EQ(w.position(), 2u + 1000u + 4u);
    ASSERT_TRUE(w.Close());
  }
  EXPECT_EQ(std::filesystem::file_size(path), 1006u);

  ArchiveReader r(16);
  ASSERT_TRUE(r.Open(path));
  uint8_t first = 0;
  ASSERT_TRUE(r.Read(first));  // leaves one byte of the word in the buffer
  EXPECT_EQ(first, 0x34);
  uint8_t second = 0;
  // The second read returns the word's high byte, and the refill left 14 further bytes in the
  // buffer. Bytes must hand those out first and then read the rest from the file.
  ASSERT_TRUE(r.Read(second));
  std::vector<uint8_t> back(1000);
  ASSERT_TRUE(r.Bytes(back.data(), back.size()));
  EXPECT_EQ(back, block);
  EXPECT_EQ(r.position(), 1002u);
  uint32_t tail = 0;
  ASSERT_TRUE(r.Read(tail));
  EXPECT_EQ(tail, 0xDEADBEEFu);

  // A large read that runs past the end fails as an early end.
  ArchiveReader cut(16);
  ASSERT_TRUE(cut.Open(path));
  std::vector<uint8_t> big(2000, 0);
  EXPECT_FALSE(cut.Bytes(big.data(), big.size()));
  EXPECT_EQ(cut.error(), ArchiveError::EndedEarly);
  EXPECT_EQ(big[2], block[0]);
}

// 301 bytes are read through a 30-byte buffer in 4-byte units. The chunks add up to 300 bytes, and
// the lone last byte yields an empty chunk and EndedEarly.
TEST(Archive, BorrowHandsOutWholeUnitsAndReportsTheEnd) {
  test::TempDir dir;
  const auto path = dir / "words.bin";
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < 301; ++i) bytes.push_back(static_cast<uint8_t>(i));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));

  ArchiveReader r(30);  // not a multiple of the unit
  ASSERT_TRUE(r.Open(path));
  std::vector<uint8_t> seen;
  for (;;) {
    // Each chunk is copied into seen before the next Borrow is made.
    auto chunk = r.Borrow(1000, 4);
    if (chunk.empty()) break;
    EXPECT_EQ(chunk.size() % 4, 0u);
    seen.insert(seen.end(), chunk.begin(), chunk.end());
  }
  EXPECT_EQ(seen.size(), 300u);
  EXPECT_TRUE(std::equal(seen.begin(), seen.end(), bytes.begin()));
  EXPECT_EQ(r.error(), ArchiveError::EndedEarly);  // one byte of a fourth word left
}

// After skipping 3 bytes, out gets 4 to 7. Only byte 8 remains, so a 3-byte read fails but still
// fills rest[0]. The later Skip also fails.
TEST(Archive, SkipAndBytes) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
  ArchiveReader r(bytes);
  EXPECT_TRUE(r.Skip(3));
  uint8_t out[4] = {};
  EXPECT_TRUE(r.Bytes(out, 4));
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[3], 7);
  uint8_t rest[3] = {9, 9, 9};
  EXPECT_FALSE(r.Bytes(rest, 3));
  EXPECT_EQ(rest[0], 8);  // what was there is kept
  EXPECT_EQ(rest[1], 9);
  EXPECT_FALSE(r.Skip(1));
}

// A missing file and a path through missing folders both report OpenFailed. The reader also keeps
// the nonzero system error.
TEST(Archive, OpenAndWriteFailuresAreReported) {
  test::TempDir dir;
  ArchiveReader r;
  EXPECT_FALSE(r.Open(dir / "missing.vks"));
  EXPECT_EQ(r.error(), ArchiveError::OpenFailed);
  EXPECT_NE(r.systemError(), 0);

  ArchiveWriter w;
  EXPECT_FALSE(w.Create(dir / "no" / "such" / "folder.vks"));
  EXPECT_EQ(w.error(), ArchiveError::OpenFailed);

  // Writes to /dev/full fail for lack of space; the test runs only where that device exists.
  if (std::filesystem::exists("/dev/full")) {
    ArchiveWriter full(64);
    ASSERT_TRUE(full.Create("/dev/full"));
    // 400 bytes pass through a 64-byte buffer, and Close reports the failed write as WriteFailed.
    for (int i = 0; i < 100; ++i) full.Write(uint32_t{1});
    EXPECT_FALSE(full.Close());
    EXPECT_EQ(full.error(), ArchiveError::WriteFailed);
  }

  // A writer that was never attached to anything refuses instead of dropping data.
  ArchiveWriter unattached;
  unattached.Write(uint8_t{1});
  EXPECT_FALSE(unattached.Close());
}

// Only a regular file opens: a FIFO is refused at once (its open would wait
// for a writer, its data might never end), a device and a folder too, each
// with its reason.
TEST(Archive, OnlyRegularFilesOpen) {
  test::TempDir dir;
  const auto fifo = dir / "p.VKD";
  // mkfifo makes a named pipe readable and writable by the owner only. A result of 0 means it was
  // created.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(dir / "f.VKD") << "data";
  struct Case {
    std::filesystem::path path;
    ArchiveError error;
    int systemError;
    const char* message;  // part of the message
  };
  // A FIFO and /dev/null are NotAFile with system error 0. A folder is OpenFailed with EISDIR.
  // Each message must contain the path and the quoted fragment.
  const Case cases[] = {
      {fifo, ArchiveError::NotAFile, 0, "通常のファイルではない"},
      {"/dev/null", ArchiveError::NotAFile, 0, "通常のファイルではない"},
      {dir.path(), ArchiveError::OpenFailed, EISDIR, "開けませんでした"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    ArchiveReader r;
    EXPECT_FALSE(r.Open(c.path));
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(r.systemError(), c.systemError);
    const std::string message = ArchiveErrorMessage(r.error(), r.systemError(), c.path);
    EXPECT_NE(message.find(c.path.string()), std::string::npos) << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
  ArchiveReader r;
  ASSERT_TRUE(r.Open(dir / "f.VKD"));
  uint32_t v = 0;
  EXPECT_TRUE(r.Read(v));
  // Read from the four bytes "data" little-endian, 'd' (0x64) lands in the low byte.
  EXPECT_EQ(v, 0x61746164u);  // "data"
}

// VersionText pads to four digits. VersionNumber reads only leading digits, so "02x1" gives 2 and
// a string with no digits gives 0. An overflowing run of digits stops at INT64_MAX.
TEST(Archive, VersionTexts) {
  EXPECT_EQ(VersionText(202), "0202");
  EXPECT_EQ(VersionText(4), "0004");
  struct Case {
    const char* text;
    int64_t value;
  };
  const Case cases[] = {{"0202", 202},
                        {"0100", 100},
                        {"0300", 300},
                        {"02x1", 2},
                        {"", 0},
                        {"abcd", 0},
                        {"99999999999999999999999", INT64_MAX}};
  for (const auto& c : cases) EXPECT_EQ(VersionNumber(c.text), c.value) << c.text;
}

// Every error kind other than None puts the path into its message. None gives an empty text.
TEST(Archive, ErrorMessagesNameTheFile) {
  for (auto e : {ArchiveError::OpenFailed, ArchiveError::EndedEarly, ArchiveError::ReadFailed,
                 ArchiveError::Malformed, ArchiveError::WriteFailed, ArchiveError::NotAFile}) {
    EXPECT_NE(ArchiveErrorMessage(e, 0, "/tmp/x/set.vks").find("/tmp/x/set.vks"),
              std::string::npos);
  }
  EXPECT_EQ(ArchiveErrorMessage(ArchiveError::None, 0, "a"), "");
}

}  // namespace
}  // namespace lmr::platform
