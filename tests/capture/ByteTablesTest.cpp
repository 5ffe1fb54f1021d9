// Byte-to-text tables and cell codes.
#include <gtest/gtest.h>

#include "capture/ByteTables.h"
#include "platform/Cp932.h"

namespace lmr::capture {
namespace {

// One byte's text in the three tables, all held as cp932 bytes.
struct TextCase {
  uint8_t b;
  std::string padded, single, full;  // cp932 bytes
};

TEST(ByteTables, EntriesInEveryTable) {
  // Control bytes and 0x7F give a two-letter name, and 0x80 to 0xA0 and 0xE0 to 0xFF give their
  // hex digits, the same in every table. A character byte gets a leading space in the padded
  // table, stands alone in the single table and becomes a two-byte character in the full table.
  const TextCase cases[] = {
      {0x00, "NU", "NU", "NU"},
      {0x1F, "US", "US", "US"},
      {0x20, "  ", " ", "\x81\x40"},
      {0x21, " !", "!", "\x81\x49"},
      {0x22, " \"", "\"", "\x81\x68"},
      {0x27, " '", "'", "\x81\x66"},
      {0x2D, " -", "-", "\x81\x5C"},
      {0x41, " A", "A", "\x82\x60"},
      {0x5C, " \\", "\\", "\x81\x5F"},
      {0x60, " `", "`", "\x81\x65"},
      {0x7E, " ~", "~", "\x81\x60"},
      {0x7F, "DT", "DT", "DT"},
      {0x80, "80", "80", "80"},
      {0xA0, "A0", "A0", "A0"},
      {0xA1, " \xA1", "\xA1", "\x81\x42"},
      {0xB0, " \xB0", "\xB0", "\x81\x5B"},
      {0xB1, " \xB1", "\xB1", "\x83\x41"},
      {0xDD, " \xDD", "\xDD", "\x83\x93"},
      {0xDE, " \xDE", "\xDE", "\x81\x4A"},
      {0xDF, " \xDF", "\xDF", "\x81\x4B"},
      {0xE0, "E0", "E0", "E0"},
      {0xFF, "FF", "FF", "FF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte " << int(c.b));
    EXPECT_EQ(ByteTextPadded(c.b), c.padded);
    EXPECT_EQ(ByteTextSingle(c.b), c.single);
    EXPECT_EQ(ByteTextFull(c.b), c.full);
  }
}

// Every entry has the width its table promises and survives the trip through
// cp932 (no character was replaced by "?").
TEST(ByteTables, EveryEntryHasItsTableWidth) {
  for (unsigned b = 0; b < 256; ++b) {
    SCOPED_TRACE(testing::Message() << "byte " << b);
    auto u = static_cast<uint8_t>(b);
    // The character bytes are 0x20 to 0x7E and 0xA1 to 0xDF. Only these shrink to one byte in the
    // single table; every other byte keeps two.
    bool character = (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF);
    EXPECT_EQ(ByteTextPadded(u).size(), 2u);
    EXPECT_EQ(ByteTextSingle(u).size(), character ? 1u : 2u);
    ASSERT_EQ(ByteTextFull(u).size(), 2u);
    if (character) {
      // For a character byte the full table's entry starts with a lead byte from 0x81 to 0x83. The
      // names and hex digits of the other bytes are plain two-byte ASCII.
      auto lead = static_cast<unsigned char>(ByteTextFull(u)[0]);
      EXPECT_TRUE(lead >= 0x81 && lead <= 0x83) << "not a full-width character";
    }
    for (auto t : {ByteTable::Padded, ByteTable::Single, ByteTable::Full}) {
      // Comparing the decoded cp932 text with the UTF-8 table catches any entry whose cp932 bytes
      // decode to something else.
      EXPECT_EQ(platform::FromCp932(ByteText(t, u)), ByteTextUtf8(t, u)) << "lost in cp932";
    }
  }
}

TEST(ByteTables, Utf8FormMatchesTheExportForm) {
  EXPECT_EQ(ByteTextUtf8(ByteTable::Padded, 0xB1), " ｱ");
  EXPECT_EQ(ByteTextUtf8(ByteTable::Full, 0x41), "Ａ");
  EXPECT_EQ(ByteTextUtf8(ByteTable::Single, 0x0D), "CR");
}

struct CodeCase {
  int style;
  uint8_t b;
  uint16_t code;
};

TEST(CellCode, RangesOfEveryStyle) {
  // Style 0 gives each byte range its own base: from 0x00 it is 0x88A0, from 0x50 it is 0x8980,
  // from 0x80 it is 0x8C50, 0xA0 alone gives 0x8C80, from 0xA1 it is 0x89D1, from 0xC0 it is
  // 0x8A80, and from 0xE0 it is 0x8CC0. Style 2 uses 0x8B80 and 0x8C40 below 0xA0 and matches
  // style 0 above. Style 5 flips the top bit onto base 0x8F00, so 0x80 gives 0x8F00. Styles 1, 6
  // and -1 give 0.
  const CodeCase cases[] = {
      {0, 0x00, 0x88A0}, {0, 0x4F, 0x88EF}, {0, 0x50, 0x8980}, {0, 0x7F, 0x89AF}, {0, 0x80, 0x8C50},
      {0, 0x9F, 0x8C6F}, {0, 0xA0, 0x8C80}, {0, 0xA1, 0x89D1}, {0, 0xBF, 0x89EF}, {0, 0xC0, 0x8A80},
      {0, 0xDF, 0x8A9F}, {0, 0xE0, 0x8CC0}, {0, 0xFF, 0x8CDF}, {2, 0x00, 0x8B80}, {2, 0x6F, 0x8BEF},
      {2, 0x70, 0x8C40}, {2, 0x9F, 0x8C6F}, {2, 0xA0, 0x8C80}, {2, 0xFF, 0x8CDF}, {3, 0x00, 0x8D80},
      {3, 0x6F, 0x8DEF}, {3, 0x70, 0x8E40}, {3, 0xFF, 0x8ECF}, {4, 0x00, 0x8EA0}, {4, 0x04, 0x8EA4},
      {5, 0x00, 0x8F80}, {5, 0x7F, 0x8FFF}, {5, 0x80, 0x8F00}, {5, 0xFF, 0x8F7F}, {1, 0x41, 0},
      {6, 0x41, 0},      {-1, 0x41, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CellCode(c.style, c.b), c.code)
        << "style " << c.style << " byte " << std::hex << int(c.b);
  }
}

}  // namespace
}  // namespace lmr::capture
