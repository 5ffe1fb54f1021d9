// The data-input dialog's model: tabs and limits per mode, the search
// results chosen by the shown tab, idle bounds, the bit grid, range bounds
// and the CRC page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/DataInput.h"

namespace lmr::search {
namespace {

using K = CellKind;
using settings::DataCell;

// Every test starts from criteria built around one fixed clock reading, so the date pages open on
// the same values on each run.
SearchCriteria Criteria() { return SearchCriteria(SystemTime{2026, 12, 1, 14, 9, 30, 0, 0}); }

TEST(DataInputTest, ModesTabsLimitsAndButtons) {
  // Maps the tabs that TabsOf gives for a mode and model number to their titles, so a whole tab
  // set is checked in one comparison.
  auto titles = [](InputMode m, int32_t model) {
    std::vector<std::string> t;
    for (InputTab tab : TabsOf(m, model)) t.push_back(TabTitle(tab));
    return t;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(titles(InputMode::kSearch, 120),
            (V{"文字", "１６進数", "特殊文字", "エラー", "アイドル", "日時"}));
  // The model number decides the extra pages: at 120 the transmit dialog adds the error and CRC
  // pages, at 100 it keeps only the two character pages.
  EXPECT_EQ(titles(InputMode::kTransmit, 120), (V{"文字", "１６進数", "エラー", "CRC.."}));
  EXPECT_EQ(titles(InputMode::kTransmit, 100), (V{"文字", "１６進数"}));
  EXPECT_EQ(titles(InputMode::kTrigger, 320), (V{"文字", "１６進数", "特殊文字"}));
  EXPECT_EQ(titles(InputMode::kSingleCell, 320), (V{"文字", "１６進数"}));
  EXPECT_EQ(CellLimit(InputMode::kSearch), 256);
  EXPECT_EQ(CellLimit(InputMode::kTransmit), 256);
  // The trigger pattern is capped at 16 cells and the single-cell dialog at one;
  // TriggerPatternAndSingleCellLimits checks both caps by filling the editor.
  EXPECT_EQ(CellLimit(InputMode::kTrigger), 16);
  EXPECT_EQ(CellLimit(InputMode::kSingleCell), 1);
  EXPECT_STREQ(DefaultButtonText(InputMode::kSearch), "検索");
  EXPECT_STREQ(DefaultButtonText(InputMode::kTrigger), "OK");
}

TEST(DataInputTest, SearchOpensOnTheTabOfItsKindAndTheEditFollowsTheTab) {
  SearchCriteria c = Criteria();
  // Each criteria kind opens its own page: kind 0 the character tab, 1 the error tab (3), 2 the
  // idle tab (4), 3 the date tab (5); the editor takes the tab index as its input mode and is
  // enabled only on tabs 0 to 2.
  for (auto [kind, tab] : std::vector<std::pair<int, int>>{{0, 0}, {1, 3}, {2, 4}, {3, 5}}) {
    c.kind = kind;
    const DataInput d = DataInput::ForSearch(c, 120);
    EXPECT_EQ(d.TabIndex(), tab) << kind;
    EXPECT_EQ(d.edit.inputMode, tab);
    EXPECT_EQ(d.EditEnabled(), tab <= 2);
  }
  DataInput d = DataInput::ForSearch(c, 120);
  d.SelectTab(1);
  EXPECT_EQ(d.edit.inputMode, 1);
  EXPECT_TRUE(d.EditEnabled());
}

TEST(DataInputTest, TheShownTabDecidesKindAndIsSet) {
  struct Case {
    int tab;
    std::string pattern;  // typed on the character page
    std::string idleLow, idleHigh;
    int kind, isSet;
  };
  // The tab shown at Accept picks the kind, not what was typed: tab 1 with idle bounds typed still
  // gives characters, unset since no pattern was typed. On the idle tab a bound of "2" sets the
  // search, while "0" and "abc" do not; the error and date tabs always set it.
  for (const Case& k : std::vector<Case>{
           {0, "AB", "", "", kCharacters, 1},
           {0, "", "", "", kCharacters, 0},
           {1, "", "0.5", "", kCharacters, 0},  // idle bounds typed, characters shown
           {2, "A", "", "", kCharacters, 1},
           {3, "", "", "", kError, 1},
           {4, "", "", "", kIdle, 0},
           {4, "A", "", "2", kIdle, 1},
           {4, "", "0", "abc", kIdle, 0},
           {5, "", "", "", kDateTime, 1},
       }) {
    SearchCriteria c = Criteria();
    // A hit already recorded must survive ApplyTo, whichever page is accepted.
    c.hitStart = 7;
    DataInput d = DataInput::ForSearch(c, 120);
    d.edit.TypeText(k.pattern);
    d.idleLowText = k.idleLow;
    d.idleHighText = k.idleHigh;
    d.SelectTab(k.tab);
    ASSERT_EQ(d.Accept(), std::nullopt);
    d.ApplyTo(c);
    EXPECT_EQ(c.kind, k.kind) << k.tab << " " << k.pattern;
    EXPECT_EQ(c.isSet, k.isSet) << k.tab << " " << k.pattern;
    EXPECT_EQ(c.patternLength, static_cast<int>(k.pattern.size()));
    EXPECT_EQ(c.hitStart, 7);  // the hit stays
  }
}

TEST(DataInputTest, SearchResultsCarryEveryPage) {
  SearchCriteria c = Criteria();
  c.idleLow = 5;
  c.idleHigh = 123456;
  DataInput d = DataInput::ForSearch(c, 120);
  // Idle bounds are held in tenths of a millisecond and shown in seconds: 5 becomes 0.0005 and
  // 123456 becomes 12.3456.
  EXPECT_EQ(d.idleLowText, "0.0005");
  EXPECT_EQ(d.idleHighText, "12.3456");
  // "0.00005" is half a unit and comes back as 1; "1000" seconds comes back as the largest bound,
  // 9999999.
  d.idleLowText = "0.00005";
  d.idleHighText = "1000";
  d.errorKinds = kErrorBitPE | kErrorBitOE;
  d.dateHigh.year = 2030;
  // Grid bit 0 is the mask's top bit, so one toggle from don't-care sets 0x80 in mustBeZero.
  ToggleMaskBit(d.masks[1], 0);
  d.SelectTab(4);
  ASSERT_EQ(d.Accept(), std::nullopt);
  d.ApplyTo(c);
  EXPECT_EQ(c.idleLow, 1);  // 0.5 rounds away from zero
  EXPECT_EQ(c.idleHigh, 9999999);
  EXPECT_EQ(c.errorKinds, 0x88);
  EXPECT_EQ(c.dateHigh.year, 2030);
  EXPECT_EQ(c.masks[1].mustBeZero, 0x80);
  // A bound of zero or below shows as an empty field.
  EXPECT_EQ(IdleBoundText(0), "");
  EXPECT_EQ(IdleBoundText(-3), "");
}

TEST(DataInputTest, PatternCellsRoundTripThroughTheDialog) {
  SearchCriteria c = Criteria();
  c.patternLength = 4;
  // Four stored cells of different codes must come back unchanged after passing through the
  // editor, Accept and ApplyTo.
  c.pattern[0] = {1, 0x0D};
  c.pattern[1] = {51, 1};
  c.pattern[2] = {60, 3};
  c.pattern[3] = {50, 0};
  DataInput d = DataInput::ForSearch(c, 120);
  ASSERT_EQ(d.edit.Size(), 4);
  ASSERT_EQ(d.Accept(), std::nullopt);
  d.ApplyTo(c);
  EXPECT_EQ(c.patternLength, 4);
  EXPECT_EQ(c.pattern[1], (DataCell{51, 1}));
  EXPECT_EQ(c.pattern[2], (DataCell{60, 3}));
  EXPECT_EQ(c.isSet, 1);
}

TEST(DataInputTest, BitGridCyclesThroughThreeStates) {
  settings::PatternMask m{0x01, 0x02};
  // The first mask byte marks bits that must be one and the second bits that must be zero; a
  // toggle cycles don't-care, zero, one, don't-care.
  EXPECT_EQ(MaskBitState(m, 7), MaskBit::kOne);
  EXPECT_EQ(MaskBitState(m, 6), MaskBit::kZero);
  EXPECT_EQ(MaskBitState(m, 0), MaskBit::kDontCare);
  ToggleMaskBit(m, 0);
  EXPECT_EQ(m, (settings::PatternMask{0x01, 0x82}));
  ToggleMaskBit(m, 0);
  EXPECT_EQ(m, (settings::PatternMask{0x81, 0x02}));
  ToggleMaskBit(m, 0);
  EXPECT_EQ(m, (settings::PatternMask{0x01, 0x02}));
}

TEST(DataInputTest, RangeBoundsFromTheSingleCellDialog) {
  settings::PatternRange r{};
  // A bound whose flag is 0 yields no cells.
  EXPECT_TRUE(RangeBoundCells(r, false).empty());
  const EditCell a = EditCell::Character(0x30);
  SetRangeBound(r, false, std::span(&a, 1));
  // Setting the low bound from one character stores flag 1 and its value.
  EXPECT_EQ(r, (settings::PatternRange{1, 0x30, 0, 0}));
  EXPECT_EQ(RangeBoundCells(r, false), std::vector<EditCell>{a});
  const EditCell half{K::kHalfDigit, 4};  // an unpaired digit: its flag does not apply
  SetRangeBound(r, true, std::span(&half, 1));
  EXPECT_EQ(r.highOn, 100);
  SetRangeBound(r, false, {});
  // Clearing the low bound zeroes its flag and value while the high bound keeps flag 100 and value
  // 4.
  EXPECT_EQ(r, (settings::PatternRange{0, 0, 100, 4}));
}

TEST(DataInputTest, CheckRangeValidation) {
  struct Case {
    std::string start, end;
    std::optional<std::string> message;
    CheckRange range;
  };
  // Empty fields give 0..0 and blanks round a number are dropped; the start must read as 0 to 250,
  // and the end must be at most 250 and not below the start.
  for (const Case& k : std::vector<Case>{
           {"", "", std::nullopt, {0, 0}},
           {"0", "250", std::nullopt, {0, 250}},
           {" 3 ", "5", std::nullopt, {3, 5}},
           {"251", "251", kMessageCrcStart, {}},
           {"-1", "3", kMessageCrcStart, {}},
           {"x", "3", kMessageCrcStart, {}},
           {"5", "251", kMessageCrcEnd, {}},
           {"5", "4", kMessageCrcEnd, {}},
       }) {
    // Preset to -1 so a validation that fails to write the range shows up.
    CheckRange out{-1, -1};
    EXPECT_EQ(ValidateCheckRange(k.start, k.end, out), k.message) << k.start << "," << k.end;
    if (k.message) continue;
    EXPECT_EQ(out.start, k.range.start);
    EXPECT_EQ(out.end, k.range.end);
  }
}

std::vector<EditCell> Bytes(std::initializer_list<uint8_t> bytes) {
  std::vector<EditCell> cells;
  for (uint8_t b : bytes) cells.push_back(EditCell::Character(b));
  return cells;
}

TEST(DataInputTest, CrcAndLrcCellsAreInsertedAndRecalculated) {
  CellEdit edit;
  // The request 01 03 00 00 00 0A checked over cells 0 to 5 gets the CRC C5 CD, low byte first,
  // inserted at the caret.
  edit.SetCells(Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}));
  edit.SetCaret(6);
  ASSERT_TRUE(InsertCheckCells(edit, kCheckCrc16, {0, 5}));
  ASSERT_EQ(edit.Size(), 8);
  EXPECT_EQ(edit.Cells()[6], (EditCell{K::kCheck, 0xC5}));
  EXPECT_EQ(edit.Cells()[7], (EditCell{K::kCheck, 0xCD}));
  // A check cell is stored with code 10 and its byte.
  EXPECT_EQ(ToEntry(edit.Cells()[6]), (DataCell{10, 0xC5}));

  // Change a covered byte: "再計算" replaces the check cells in place.
  edit.Select(5, 6);
  edit.Insert(EditCell::Character(0x01));
  edit.SetCaret(0);
  ASSERT_TRUE(RecalculateCheckCells(edit, kCheckCrc16, {0, 5}));
  EXPECT_EQ(edit.Size(), 8);
  EXPECT_EQ(edit.Caret(), 8);
  EXPECT_EQ(edit.Cells()[6], (EditCell{K::kCheck, 0x84}));
  EXPECT_EQ(edit.Cells()[7], (EditCell{K::kCheck, 0x0A}));

  // A range past the cells covers the cells that exist; end below start none.
  CellEdit empty;
  // With no cells there is nothing to recalculate, and the call reports false.
  EXPECT_FALSE(RecalculateCheckCells(empty, kCheckCrc16, {0, 0}));
  EXPECT_TRUE(CheckedBytes(edit.Cells(), {3, 2}).empty());
  // Range 7..250 is cut to the eight cells present, covering index 7 only.
  EXPECT_EQ(CheckedBytes(edit.Cells(), {7, 250}).size(), 1u);

  // No room for two cells: nothing is inserted.
  CellEdit full(3);
  full.SetCells(Bytes({1, 2}));
  EXPECT_FALSE(InsertCheckCells(full, kCheckCrc16, {0, 1}));
  EXPECT_EQ(full.Size(), 2);
}

TEST(DataInputTest, LrcOfModbusAsciiCharacters) {
  // ":01030000000A" carries 01 03 00 00 00 0A; its LRC is F2.
  const std::string ascii = "01030000000A";
  // The twelve digit characters give the same F2 as the six bytes they spell (01+03+0A = 0x0E,
  // negated F2), returned as two ASCII digit cells.
  const std::vector<uint8_t> bytes(ascii.begin(), ascii.end());
  EXPECT_EQ(CheckCellsFor(kCheckLrc, bytes)[0], (EditCell{K::kCheck, 'F'}));
  EXPECT_EQ(CheckCellsFor(kCheckLrc, bytes)[1], (EditCell{K::kCheck, '2'}));
  // Plain bytes count with their own value: 01 + 03 = 04, LRC FC.
  const std::vector<uint8_t> raw = {0x01, 0x03};
  EXPECT_EQ(CheckCellsFor(kCheckLrc, raw)[0], (EditCell{K::kCheck, 'F'}));
  EXPECT_EQ(CheckCellsFor(kCheckLrc, raw)[1], (EditCell{K::kCheck, 'C'}));
}

TEST(DataInputTest, TransmitOkValidatesAndReturnsCells) {
  const std::vector<DataCell> stored = {{1, 'A'}, {5, 'B'}, {8, 0}};
  // The stored range is shown as text in the fields; an unknown kind such as 99 falls back to
  // CRC-16.
  DataInput d = DataInput::ForTransmit(stored, 3, 0, 1, kCheckLrc, 120);
  EXPECT_EQ(d.checkStartText, "0");
  EXPECT_EQ(d.checkEndText, "1");
  EXPECT_EQ(d.checkKind, kCheckLrc);
  EXPECT_EQ(DataInput::ForTransmit(stored, 3, 0, 0, 99, 120).checkKind, kCheckCrc16);
  d.checkEndText = "300";
  EXPECT_EQ(d.Accept(), std::optional<std::string>(kMessageCrcEnd));
  d.checkEndText = "2";
  // The break inserted at caret 3 becomes a fourth entry, with the same code as the stored third
  // one.
  d.edit.SetCaret(3);
  d.InsertBreak();
  ASSERT_EQ(d.Accept(), std::nullopt);
  EXPECT_EQ(d.count, 4);
  EXPECT_EQ(d.entries[1], (DataCell{5, 'B'}));
  EXPECT_EQ(d.entries[3], (DataCell{8, 0}));
  EXPECT_EQ(d.checkRange.end, 2);
}

TEST(DataInputTest, TriggerPatternAndSingleCellLimits) {
  DataInput t = DataInput::ForTrigger({}, 0, {}, {});
  // Twenty picks leave 16 cells, the trigger limit; a further special pick then returns false.
  for (int i = 0; i < 20; ++i) t.PickCharacter(static_cast<uint8_t>('a' + i));
  EXPECT_EQ(t.edit.Size(), 16);
  EXPECT_FALSE(t.PickSpecial({K::kMask, 0}));
  DataInput s = DataInput::ForSingleCell({}, 0);
  s.SelectTab(1);
  // Two hex digits, 4 then 1, pair into the byte 0x41 and fill the single cell, so a third digit
  // is refused.
  EXPECT_TRUE(s.PickHexDigit(4));
  EXPECT_TRUE(s.PickHexDigit(1));
  EXPECT_FALSE(s.PickHexDigit(2));
  ASSERT_EQ(s.Accept(), std::nullopt);
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(s.entries[0], (DataCell{1, 0x41}));
}

}  // namespace
}  // namespace lmr::search
