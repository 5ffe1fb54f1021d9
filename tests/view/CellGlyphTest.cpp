// What each cell code shows.
#include <gtest/gtest.h>

#include "capture/ByteTables.h"
#include "view/CellGlyph.h"

namespace lmr::view {
namespace {

using capture::CellCode;

// One table row: a 16-bit cell code, the exact two-character text CellGlyph must return for it,
// and the glyph kind it must report.
struct GlyphCase {
  uint16_t code;
  const char* text;
  GlyphKind kind;
};

// Value-parameterised fixture; each GlyphCase in the instantiation below runs ShowsItsText once.
class CellGlyphTable : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(CellGlyphTable, ShowsItsText) {
  const GlyphCase& c = GetParam();
  const Glyph g = CellGlyph(c.code);
  // The code is streamed in hex on failure so a failing row can be found by its code.
  EXPECT_EQ(g.text, c.text) << std::hex << c.code;
  EXPECT_EQ(g.kind, c.kind) << std::hex << c.code;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, CellGlyphTable,
    ::testing::Values(
        GlyphCase{CellCode(0, 0x00), "NU", GlyphKind::kCharacter},
        GlyphCase{CellCode(0, 0x41), " A", GlyphKind::kCharacter},
        GlyphCase{CellCode(0, 0x4F), " O", GlyphKind::kCharacter},
        GlyphCase{CellCode(0, 0x50), " P", GlyphKind::kCharacter},
        GlyphCase{CellCode(0, 0x7F), "DT", GlyphKind::kCharacter},
        GlyphCase{CellCode(0, 0x80), "80", GlyphKind::kHex},
        GlyphCase{CellCode(0, 0xA0), "A0", GlyphKind::kHex},
        GlyphCase{CellCode(0, 0xB1), " ｱ", GlyphKind::kCharacter},
        GlyphCase{CellCode(0, 0xDF), " ﾟ", GlyphKind::kCharacter},
        GlyphCase{CellCode(0, 0xFF), "FF", GlyphKind::kHex},
        GlyphCase{CellCode(2, 0x41), "41", GlyphKind::kHex},
        GlyphCase{CellCode(2, 0x70), "70", GlyphKind::kHex},
        GlyphCase{CellCode(3, 0x07), "7.", GlyphKind::kDigits},
        GlyphCase{CellCode(3, 0x13), ".3", GlyphKind::kDigits},
        GlyphCase{CellCode(3, 0x21), "1/", GlyphKind::kDigits},
        GlyphCase{CellCode(3, 0x30), "/0", GlyphKind::kDigits},
        GlyphCase{CellCode(3, 0x49), "9:", GlyphKind::kDigits},
        GlyphCase{CellCode(3, 0x55), ":5", GlyphKind::kDigits},
        GlyphCase{CellCode(3, 0x61), "1 ", GlyphKind::kDigits},
        GlyphCase{CellCode(3, 0x72), " 2", GlyphKind::kDigits},
        GlyphCase{CellCode(5, 0), "00", GlyphKind::kNumber},
        GlyphCase{CellCode(5, 45), "45", GlyphKind::kNumber},
        GlyphCase{CellCode(5, 99), "99", GlyphKind::kNumber},
        GlyphCase{CellCode(5, 100), "##", GlyphKind::kNumber},
        GlyphCase{0x8EA0, "PE", GlyphKind::kMark}, GlyphCase{0x8EA1, "FE", GlyphKind::kMark},
        GlyphCase{0x8EA2, "PF", GlyphKind::kMark}, GlyphCase{0x8EA3, "BR", GlyphKind::kMark},
        GlyphCase{0x8EA4, "OE", GlyphKind::kMark}, GlyphCase{0x8EB0, "ID", GlyphKind::kMark},
        GlyphCase{0x8EBF, "s ", GlyphKind::kMark}, GlyphCase{0x898B, " [", GlyphKind::kCharacter},
        GlyphCase{0x898D, " ]", GlyphKind::kCharacter},
        GlyphCase{0x88C0, "  ", GlyphKind::kCharacter}, GlyphCase{0x90FC, "  ", GlyphKind::kBlank},
        // Transmit-list cells: bytes 80..A0 and E0..FF with the view off,
        // check bytes in both views, pattern cells, entry numbers.
        GlyphCase{0x89B0, "80", GlyphKind::kHex}, GlyphCase{0x89D0, "A0", GlyphKind::kHex},
        GlyphCase{0x8AA0, "E0", GlyphKind::kHex},
        GlyphCase{0xE180 + 0x41, " A", GlyphKind::kCheckByte},
        GlyphCase{0xE1D0 + 0x85, "85", GlyphKind::kCheckByte},
        GlyphCase{0xE1E0 + 0xB1, " ｱ", GlyphKind::kCheckByte},
        GlyphCase{0xE380 + 0x41, "41", GlyphKind::kCheckByte},
        GlyphCase{0xE3E0 + 0xFE, "FE", GlyphKind::kCheckByte},
        GlyphCase{0x8EC0, "**", GlyphKind::kPattern}, GlyphCase{0x8EC4, "M1", GlyphKind::kPattern},
        GlyphCase{0x8ECB, "R4", GlyphKind::kPattern}, GlyphCase{0x8F81, "01", GlyphKind::kNumber},
        GlyphCase{0x8FB2, "50", GlyphKind::kNumber}, GlyphCase{0x1234, "??", GlyphKind::kUnknown},
        GlyphCase{0x8EA7, "??", GlyphKind::kUnknown}));

// Every data byte in both views shows the same text as the padded export
// table, so the screen and the exports never disagree.
TEST(CellGlyph, EveryDataByteMatchesThePaddedTable) {
  // Walks all 256 byte values so no byte escapes the check: view 0 must equal the padded export
  // text, and view 2 must be upper-case two-digit hex of kind kHex.
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    const std::string& padded = capture::ByteTextUtf8(capture::ByteTable::Padded, byte);
    EXPECT_EQ(CellGlyph(CellCode(0, byte)).text, padded) << b;
    const Glyph hex = CellGlyph(CellCode(2, byte));
    EXPECT_EQ(hex.kind, GlyphKind::kHex) << b;
    // Two hex digits plus the terminating NUL that snprintf writes.
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02X", b);
    EXPECT_EQ(hex.text, expected) << b;
  }
}

}  // namespace
}  // namespace lmr::view
