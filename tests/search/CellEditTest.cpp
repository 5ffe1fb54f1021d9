// The cell edit: typing in both input kinds, the pending digit, selections,
// the limit, the transmit page's error forms, and cells to entries and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/CellEdit.h"
#include "search/CellText.h"

namespace lmr::search {
namespace {

using K = CellKind;

// Makes one Character cell per byte. The uint8_t cast keeps bytes above 0x7F from turning
// negative.
std::vector<EditCell> Chars(std::string_view s) {
  std::vector<EditCell> cells;
  for (char c : s) cells.push_back(EditCell::Character(static_cast<uint8_t>(c)));
  return cells;
}

// One typing case: input modes 0 and 2 type characters, while 1 and 3 read hexadecimal pairs. The
// case also gives the cells and caret index expected afterwards.
struct TypingCase {
  const char* name;
  int inputMode;
  std::string typed;
  std::vector<EditCell> expected;
  int caret;
};

class TypingTest : public testing::TestWithParam<TypingCase> {};

// Each case starts from a new edit, so no pending digit carries over between rows.
TEST_P(TypingTest, Cells) {
  const TypingCase& c = GetParam();
  CellEdit edit;
  edit.inputMode = c.inputMode;
  edit.TypeText(c.typed);
  EXPECT_EQ(edit.Cells(), c.expected) << c.name;
  EXPECT_EQ(edit.Caret(), c.caret) << c.name;
}

// In a hexadecimal mode, a non-digit or a line break leaves a lone first digit pending as a
// kHalfDigit cell. "414" gives 0x41 plus a pending 4 with the caret at 2. In mode 3, "0D0A" makes
// CR and LF cells, even though typed breaks are dropped.
INSTANTIATE_TEST_SUITE_P(
    CellEdit, TypingTest,
    testing::Values(
        TypingCase{"characters", 0, "AB", Chars("AB"), 2},
        TypingCase{"special page types characters too", 2, "7", Chars("7"), 1},
        TypingCase{"line breaks are dropped", 0, "A\r\nB", Chars("AB"), 2},
        TypingCase{"two digits pair", 1, "41", {EditCell::Character(0x41)}, 1},
        TypingCase{"lower-case digits", 1, "af", {EditCell::Character(0xAF)}, 1},
        TypingCase{"a non-digit leaves the pending digit", 1, "4G", {{K::kHalfDigit, 4}}, 1},
        TypingCase{"Enter removes nothing but the break", 1, "4\r", {{K::kHalfDigit, 4}}, 1},
        TypingCase{"three digits", 1, "414", {EditCell::Character(0x41), {K::kHalfDigit, 4}}, 2},
        TypingCase{"other hexadecimal pages", 3, "0D0A", Chars("\r\n"), 2}));

// "41" makes cell 0x41, and '4' waits at index 1. Moving the caret to 0 and typing '5' removes
// that 4 and starts a new pending 5 at the front. 'A' then completes 0x5A in place.
TEST(CellEditTest, PendingDigitSurvivesOnlyRightBehindIt) {
  CellEdit edit;
  edit.inputMode = 1;
  edit.TypeText("41");
  edit.Type('4');  // pending 4 at index 1
  edit.SetCaret(0);
  edit.Type('5');  // typed elsewhere: the 4 goes, 5 is pending at the start
  EXPECT_EQ(edit.Cells(), (std::vector<EditCell>{{K::kHalfDigit, 5}, EditCell::Character(0x41)}));
  EXPECT_EQ(edit.Caret(), 1);
  edit.Type('A');
  EXPECT_EQ(edit.Cells(), (std::vector<EditCell>{EditCell::Character(0x5A), EditCell::Character(0x41)}));
}

// Select(1, 4) covers B, C and D; the position text shows the last index inclusively, as 1 - 3.
// Typing replaces the selection and leaves the caret after x at 2.
TEST(CellEditTest, SelectionIsReplacedAndDeleted) {
  CellEdit edit;
  edit.SetCells(Chars("ABCDE"));
  edit.Select(1, 4);
  EXPECT_EQ(edit.PositionText(), "Pos 1 - 3");
  edit.Type('x');
  EXPECT_EQ(edit.Cells(), Chars("AxE"));
  EXPECT_EQ(edit.PositionText(), "Pos 2");
  EXPECT_TRUE(edit.Backspace());
  EXPECT_EQ(edit.Cells(), Chars("AE"));
  edit.SetCaret(0);
  EXPECT_TRUE(edit.Delete());
  EXPECT_EQ(edit.Cells(), Chars("E"));
  edit.SetCaret(1);
  // With the caret at the end of the single cell there is nothing to delete, so Delete returns
  // false.
  EXPECT_FALSE(edit.Delete());
  edit.SelectAll();
  EXPECT_TRUE(edit.Insert({K::kAnyByte, 0}));
  EXPECT_EQ(edit.Cells(), (std::vector<EditCell>{{K::kAnyByte, 0}}));
}

// With a limit of 3, the D is dropped and Insert returns false. After a Backspace, '4' takes the
// free cell and '1' completes 0x41 there, giving ABA. A third '4' finds no room, so the size stays
// 3.
TEST(CellEditTest, InputBeyondTheLimitIsRefusedSilently) {
  CellEdit edit(3);
  edit.TypeText("ABCD");
  EXPECT_EQ(edit.Cells(), Chars("ABC"));
  EXPECT_FALSE(edit.Insert({K::kAnyByte, 0}));
  // A first digit needs room; a second digit completes it in place.
  edit.Backspace();
  edit.inputMode = 1;
  edit.Type('4');
  edit.Type('1');
  EXPECT_EQ(edit.Cells(), Chars("ABA"));
  edit.Type('4');
  EXPECT_EQ(edit.Size(), 3);
  // A selection makes room for what replaces it.
  edit.Select(0, 1);
  edit.inputMode = 0;
  edit.Type('z');
  EXPECT_EQ(edit.Cells(), Chars("zBA"));
}

// anchor and caret give the selection, and form is the output kind being toggled.
struct ToggleCase {
  const char* name;
  std::vector<EditCell> cells;
  int anchor, caret;
  CellKind form;
  std::vector<EditCell> expected;
};

class OutputFormTest : public testing::TestWithParam<ToggleCase> {};

TEST_P(OutputFormTest, Toggle) {
  const ToggleCase& c = GetParam();
  CellEdit edit;
  edit.SetCells(c.cells);
  edit.Select(c.anchor, c.caret);
  edit.ToggleOutputForm(c.form);
  EXPECT_EQ(edit.Cells(), c.expected) << c.name;
}

const EditCell A = EditCell::Character('A');
const EditCell B = EditCell::Character('B');
const EditCell PeA{K::kPeOutput, 'A'};
const EditCell PeB{K::kPeOutput, 'B'};
const EditCell FeA{K::kFeOutput, 'A'};
const EditCell FeB{K::kFeOutput, 'B'};
const EditCell Br{K::kBreak, 0};

// With no selection, the cell at the caret toggles, or the last cell when the caret is at the end.
// An FE cell switches to PE. A mixed selection all takes the form, an all-PE selection returns to
// plain characters, and breaks are never changed. A reversed selection (2, 0) works too.
INSTANTIATE_TEST_SUITE_P(
    CellEdit, OutputFormTest,
    testing::Values(ToggleCase{"caret cell to PE", {A, B}, 1, 1, K::kPeOutput, {A, PeB}},
                    ToggleCase{"caret cell back", {A, PeB}, 1, 1, K::kPeOutput, {A, B}},
                    ToggleCase{"caret at the end takes the last", {A, B}, 2, 2, K::kFeOutput,
                               {A, FeB}},
                    ToggleCase{"FE cell takes PE", {FeA}, 0, 0, K::kPeOutput, {PeA}},
                    ToggleCase{"break is left alone", {Br, A}, 0, 0, K::kPeOutput, {Br, A}},
                    ToggleCase{"selection with a break", {A, Br}, 0, 2, K::kPeOutput, {A, Br}},
                    ToggleCase{"mixed selection takes the form", {PeA, B}, 0, 2, K::kPeOutput,
                               {PeA, PeB}},
                    ToggleCase{"all in form return", {PeA, PeB}, 0, 2, K::kPeOutput, {A, B}},
                    ToggleCase{"FE over PE cells", {PeA, B}, 2, 0, K::kFeOutput, {FeA, FeB}}));

// A PE cell ticks the first slot and an FE cell the second. A break cell, alone or in a selection,
// makes its slots kMixed, as does a selection that mixes a form with plain characters.
TEST(CellEditTest, OutputTicksFollowTheCaretOrTheSelection) {
  CellEdit edit;
  edit.SetCells({A, PeA, FeA, Br});
  const auto at = [&](int a, int c) {
    edit.Select(a, c);
    return edit.OutputTicksHere();
  };
  using T = Tick;
  EXPECT_EQ(at(0, 0), (OutputTicks{T::kClear, T::kClear, T::kClear}));
  EXPECT_EQ(at(1, 1), (OutputTicks{T::kTicked, T::kClear, T::kClear}));
  EXPECT_EQ(at(2, 2), (OutputTicks{T::kClear, T::kTicked, T::kClear}));
  EXPECT_EQ(at(3, 3), (OutputTicks{T::kMixed, T::kMixed, T::kMixed}));
  EXPECT_EQ(at(0, 2), (OutputTicks{T::kMixed, T::kClear, T::kClear}));
  EXPECT_EQ(at(1, 3), (OutputTicks{T::kMixed, T::kMixed, T::kClear}));
}

// Each edit cell maps to an entry code and operand and back. kOther carries its own code (77) in
// its third field.
TEST(CellEditTest, EveryCellConvertsToItsEntryAndBack) {
  using settings::DataCell;
  const std::vector<std::pair<EditCell, DataCell>> table = {
      {EditCell::Character(0x41), {1, 0x41}},
      {{K::kHalfDigit, 0xD}, {100, 0xD}},
      {{K::kAnyByte, 0}, {50, 0}},
      {{K::kMask, 2}, {60, 2}},
      {{K::kRange, 3}, {61, 3}},
      {{K::kErrorMark, 0}, {51, 0}},
      {{K::kErrorMark, 1}, {51, 1}},
      {{K::kErrorMark, 3}, {51, 3}},
      {{K::kPeOutput, 0x31}, {5, 0x31}},
      {{K::kFeOutput, 0x55}, {6, 0x55}},
      {{K::kBreak, 0}, {8, 0}},
      {{K::kCheck, 0xC5}, {10, 0xC5}},
      {{K::kOther, 7, 77}, {77, 7}},
  };
  for (const auto& [cell, entry] : table) {
    EXPECT_EQ(ToEntry(cell), entry) << int(entry.code);
    EXPECT_EQ(FromEntry(entry), cell) << int(entry.code);
  }
  // LRC cells load as check cells too; out-of-range operands stay as they are.
  EXPECT_EQ(FromEntry({12, 0x34}), (EditCell{K::kCheck, 0x34}));
  EXPECT_EQ(ToEntry(FromEntry({60, 9})), (DataCell{60, 9}));
}

TEST(CellEditTest, EntriesKeepTheirPositions) {
  using settings::DataCell;
  std::array<DataCell, settings::kTxEntryMaxCells> entries{};
  // The entries are filled with a nonzero value so that clearing past the written cells can be
  // seen.
  entries.fill({1, 0xEE});
  // An entry the edit does not know stays at its position and keeps the
  // entries after it where they were.
  const std::vector<DataCell> stored = {{1, 'A'}, {0, 9}, {1, 'B'}};
  // The stored code-0 entry becomes a cell that writes back at index 1, so 'B' stays at index 2.
  const std::vector<EditCell> cells = CellsFromEntries(stored, 3);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(CellsToEntries(cells, entries), 3);
  EXPECT_EQ(entries[0], (DataCell{1, 'A'}));
  EXPECT_EQ(entries[1], (DataCell{0, 9}));
  EXPECT_EQ(entries[2], (DataCell{1, 'B'}));
  EXPECT_EQ(entries[3], (DataCell{}));  // nothing left over from before
  // The count limits how many stored entries are read: 2 gives two cells.
  EXPECT_EQ(CellsFromEntries(stored, 2).size(), 2u);
}

TEST(CellTextTest, GlyphsOfEveryCode) {
  using settings::DataCell;
  struct Row {
    DataCell cell;
    bool hex;
    uint16_t glyph;
  };
  for (const Row& r : std::vector<Row>{{{1, 0x41}, false, 0x88E1},
                                       {{1, 0x50}, false, 0x8980},
                                       {{1, 0xC0}, false, 0x8A80},
                                       {{1, 0x70}, true, 0x8C40},
                                       {{5, 0x41}, false, 0x8EA0},
                                       {{6, 0x41}, false, 0x8EA1},
                                       {{8, 0}, false, 0x8EA3},
                                       {{10, 0x10}, true, 0xE390},
                                       {{10, 0x70}, true, 0xE440},
                                       {{12, 0xA0}, false, 0xE280},
                                       {{50, 0}, false, 0x8EC0},
                                       {{51, 2}, false, 0x8EA2},
                                       {{60, 1}, false, 0x8EC5},
                                       {{61, 3}, false, 0x8ECB}})
    EXPECT_EQ(CellGlyphCode(r.cell, r.hex), r.glyph) << int(r.cell.code) << " " << int(r.cell.operand);
  // A half-digit code has no glyph.
  EXPECT_EQ(CellGlyphCode({100, 4}, false), std::nullopt);
  const std::vector<DataCell> cells = {{1, 'A'}, {50, 0}, {0, 0}, {1, 'B'}};
  // CellText stops at the code-0 entry, so 'B' after it is not shown. A count of 1 gives only the
  // first glyph.
  EXPECT_EQ(CellText(cells, 4, false), (std::vector<uint16_t>{0x88E1, 0x8EC0}));
  EXPECT_EQ(CellText(cells, 1, false), (std::vector<uint16_t>{0x88E1}));
  EXPECT_EQ(EntryNumberGlyph(1), 0x8F81);
  EXPECT_EQ(EntryNumberGlyph(50), 0x8FB2);
  EXPECT_EQ(EditCellGlyph({K::kHalfDigit, 4}, false), 0x8DE4);
}

// EntryText reads count cells from txCells starting at the entry's start: entry 1 reads cells 3
// and 4. An entry left at its default gives no glyphs.
TEST(CellTextTest, EntryTextReadsThePool) {
  settings::MeasurementSettings s;
  s.txEntries[1].start = 3;
  s.txEntries[1].count = 2;
  s.txCells[3] = {1, 'H'};
  s.txCells[4] = {8, 0};
  EXPECT_EQ(EntryText(s, 1, false), (std::vector<uint16_t>{0x88E8, 0x8EA3}));
  EXPECT_TRUE(EntryText(s, 50, false).empty());
}

}  // namespace
}  // namespace lmr::search
