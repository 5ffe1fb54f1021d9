// The data-input dialog's modes, pages and results.
#include "search/DataInput.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "platform/HexDigits.h"

namespace lmr::search {

// The order of each list gives the tab indexes. ForSearch maps kinds to indexes 3, 4, 5, which are
// kErrorSearch, kIdle and kDateTime in the search list. EditEnabled's index limit of 2 covers
// kCharacters, kHex and kSpecial.
std::vector<InputTab> TabsOf(InputMode mode, int32_t model) {
  using enum InputTab;
  switch (mode) {
    case InputMode::kSearch:
      return {kCharacters, kHex, kSpecial, kErrorSearch, kIdle, kDateTime};
    case InputMode::kTransmit:
      if (model == settings::kModel10A) return {kCharacters, kHex};
      return {kCharacters, kHex, kErrorOutput, kCheckCode};
    case InputMode::kTrigger:
      return {kCharacters, kHex, kSpecial};
    case InputMode::kSingleCell:
      return {kCharacters, kHex};
  }
  // This is reached only for a mode value outside the enumerators.
  return {kCharacters, kHex};
}

const char* TabTitle(InputTab tab) {
  switch (tab) {
    case InputTab::kCharacters:
      return "文字";
    case InputTab::kHex:
      return "１６進数";
    case InputTab::kSpecial:
      return "特殊文字";
    case InputTab::kErrorSearch:
    case InputTab::kErrorOutput:
      return "エラー";
    case InputTab::kIdle:
      return "アイドル";
    case InputTab::kDateTime:
      return "日時";
    case InputTab::kCheckCode:
      return "CRC..";
  }
  return "";
}

// The default case covers both search and transmit mode.
int CellLimit(InputMode mode) {
  switch (mode) {
    case InputMode::kTrigger:
      return settings::kPatternCells;
    case InputMode::kSingleCell:
      return 1;
    default:
      return settings::kTxEntryMaxCells;
  }
}

const char* DefaultButtonText(InputMode mode) {
  return mode == InputMode::kSearch ? "検索" : "OK";
}

MaskBit MaskBitState(const settings::PatternMask& mask, int j) {
  // j & 7 keeps the shift within 0..7: j = 0 gives 0x80, j = 7 gives 0x01 and j = 9 gives 0x40.
  // mustBeOne is tested first, so a bit set in both masks shows as one.
  const uint8_t bit = static_cast<uint8_t>(0x80u >> (j & 7));
  if (mask.mustBeOne & bit) return MaskBit::kOne;
  if (mask.mustBeZero & bit) return MaskBit::kZero;
  return MaskBit::kDontCare;
}

void ToggleMaskBit(settings::PatternMask& mask, int j) {
  const uint8_t bit = static_cast<uint8_t>(0x80u >> (j & 7));
  switch (MaskBitState(mask, j)) {
    case MaskBit::kDontCare:
      mask.mustBeZero |= bit;
      break;
    case MaskBit::kZero:
      mask.mustBeZero &= static_cast<uint8_t>(~bit);
      mask.mustBeOne |= bit;
      break;
    case MaskBit::kOne:
      // Both masks are cleared, so the cycle returns to don't care even when the bit had been set
      // in both.
      mask.mustBeOne &= static_cast<uint8_t>(~bit);
      mask.mustBeZero &= static_cast<uint8_t>(~bit);
      break;
  }
}

std::vector<EditCell> RangeBoundCells(const settings::PatternRange& range, bool high) {
  const uint8_t flag = high ? range.highOn : range.lowOn;
  const uint8_t value = high ? range.high : range.low;
  // A flag of 0 means the bound is off, so it has no cell. Otherwise the flag is used as the
  // cell's entry code.
  if (flag == 0) return {};
  return {FromEntry({flag, value})};
}

void SetRangeBound(settings::PatternRange& range, bool high, std::span<const EditCell> cells) {
  settings::DataCell entry{};
  // Only the first cell counts. No cell leaves the entry value-initialized, which turns the bound
  // off.
  if (!cells.empty()) entry = ToEntry(cells.front());
  (high ? range.highOn : range.lowOn) = entry.code;
  (high ? range.high : range.low) = entry.operand;
}

std::string IdleBoundText(int bound) {
  if (bound <= 0) return std::string();
  // A bound is in units of 1/10000 s: 12345 shows as "1.2345" and 5 as "0.0005".
  return fmt::format("{:.4f}", bound / 10000.0);
}

namespace {

// An unsigned decimal number of a box (empty is 0); nothing for other text.
std::optional<int64_t> Unsigned(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  int64_t v = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // The cap at 1,000,000 keeps long digit strings from overflowing, and still exceeds any
    // position limit. "  12 " gives 12, while "1 2" and "-1" give nothing.
    v = std::min<int64_t>(v * 10 + (c - '0'), 1'000'000);
  }
  return v;
}

}  // namespace

std::optional<std::string> ValidateCheckRange(std::string_view start, std::string_view end,
                                              CheckRange& out) {
  const std::optional<int64_t> s = Unsigned(start);
  // The start is checked first, so a bad start reports its own message even when the end is bad
  // too. out is written only when both pass.
  if (!s || *s > kMaxCheckPosition) return std::string(kMessageCrcStart);
  const std::optional<int64_t> e = Unsigned(end);
  // Start "10" with end "5" fails here, while equal positions pass.
  if (!e || *e > kMaxCheckPosition || *e < *s) return std::string(kMessageCrcEnd);
  out = {static_cast<int>(*s), static_cast<int>(*e)};
  return std::nullopt;
}

std::vector<uint8_t> CheckedBytes(std::span<const EditCell> cells, CheckRange range) {
  std::vector<uint8_t> bytes;
  // The range is clipped to the cells that exist: 5 cells with range 2..9 take cells 2..4. A start
  // past the last cell gives no bytes.
  const int last = std::min<int>(range.end, static_cast<int>(cells.size()) - 1);
  for (int i = std::max(range.start, 0); i <= last; ++i)
    bytes.push_back(ToEntry(cells[static_cast<size_t>(i)]).operand);
  return bytes;
}

std::array<EditCell, 2> CheckCellsFor(int kind, std::span<const uint8_t> bytes) {
  std::vector<uint8_t> summed(bytes.begin(), bytes.end());
  // For LRC, an even, non-empty run of hex digit characters is read in pairs: the characters
  // "0103" sum as the bytes 0x01 and 0x03. An odd count, or any non-hex byte, makes every byte
  // count with its own value. CRC-16 always uses the raw bytes.
  if (kind == kCheckLrc && !bytes.empty() && bytes.size() % 2 == 0 &&
      std::all_of(bytes.begin(), bytes.end(),
                  [](uint8_t b) { return platform::HexDigitValue(b) >= 0; })) {
    summed.clear();
    for (size_t i = 0; i < bytes.size(); i += 2)
      summed.push_back(*platform::ReadHexByte(&bytes[i]));
  }
  const std::array<uint8_t, 2> check = CheckCells(kind, summed);
  return {EditCell{CellKind::kCheck, check[0]}, EditCell{CellKind::kCheck, check[1]}};
}

bool InsertCheckCells(CellEdit& edit, int kind, CheckRange range) {
  if (edit.HasSelection()) edit.SetCaret(edit.Caret());
  // Both cells need room, so at 255 of 256 cells neither is inserted and false is returned.
  if (edit.Size() + 2 > edit.Limit()) return false;
  // The bytes are taken before the insertion, so the new check cells are never part of their own
  // sum.
  const std::vector<uint8_t> bytes = CheckedBytes(edit.Cells(), range);
  for (const EditCell& cell : CheckCellsFor(kind, bytes)) edit.Insert(cell);
  return true;
}

bool RecalculateCheckCells(CellEdit& edit, int kind, CheckRange range) {
  const auto& cells = edit.Cells();
  const auto first = std::find_if(cells.begin(), cells.end(),
                                  [](const EditCell& c) { return c.kind == CellKind::kCheck; });
  if (first == cells.end()) return false;
  // The run ends at the first non-check cell after the first check cell. Later runs of check cells
  // are left alone.
  const auto after = std::find_if(first, cells.end(),
                                  [](const EditCell& c) { return c.kind != CellKind::kCheck; });
  const int from = static_cast<int>(first - cells.begin());
  edit.Remove(from, static_cast<int>(after - cells.begin()));
  return InsertCheckCells(edit, kind, range);
}

namespace {

DataInput WithCells(InputMode mode, std::span<const settings::DataCell> entries, int count) {
  DataInput d;
  d.mode = mode;
  d.edit.SetLimit(CellLimit(mode));
  d.edit.SetCells(CellsFromEntries(entries, count));
  return d;
}

}  // namespace

DataInput DataInput::ForSearch(const SearchCriteria& c, int32_t model) {
  DataInput d = WithCells(InputMode::kSearch, c.pattern, c.patternLength);
  d.model = model;
  d.tabs = TabsOf(d.mode, model);
  d.masks = c.masks;
  d.ranges = c.ranges;
  d.errorKinds = c.errorKinds;
  d.idleLowText = IdleBoundText(c.idleLow);
  d.idleHighText = IdleBoundText(c.idleHigh);
  d.dateLow = c.dateLow;
  d.timeLow = c.timeLow;
  d.dateHigh = c.dateHigh;
  d.timeHigh = c.timeHigh;
  d.kind = c.kind;
  d.isSet = c.isSet;
  // The index is the search list's tab index for that kind. Any kind outside 0..3 opens the
  // characters tab.
  static constexpr int kTabOfKind[] = {0, 3, 4, 5};
  d.SelectTab(c.kind >= 0 && c.kind <= 3 ? kTabOfKind[c.kind] : 0);
  return d;
}

DataInput DataInput::ForTransmit(std::span<const settings::DataCell> entries, int count,
                                 int crcStart, int crcEnd, int crcKind, int32_t model) {
  DataInput d = WithCells(InputMode::kTransmit, entries, count);
  d.model = model;
  d.tabs = TabsOf(d.mode, model);
  d.checkStartText = std::to_string(crcStart);
  d.checkEndText = std::to_string(crcEnd);
  // Any kind other than LRC becomes CRC-16.
  d.checkKind = crcKind == kCheckLrc ? kCheckLrc : kCheckCrc16;
  d.SelectTab(0);
  return d;
}

DataInput DataInput::ForTrigger(std::span<const settings::DataCell> entries, int count,
                                const std::array<settings::PatternMask, 4>& masks,
                                const std::array<settings::PatternRange, 4>& ranges) {
  DataInput d = WithCells(InputMode::kTrigger, entries, count);
  // The model keeps its member default here, since the trigger and single-cell tab lists do not
  // depend on it.
  d.tabs = TabsOf(d.mode, d.model);
  d.masks = masks;
  d.ranges = ranges;
  d.SelectTab(0);
  return d;
}

DataInput DataInput::ForSingleCell(std::span<const settings::DataCell> entries, int count) {
  DataInput d = WithCells(InputMode::kSingleCell, entries, count);
  d.tabs = TabsOf(d.mode, d.model);
  d.SelectTab(0);
  return d;
}

void DataInput::SelectTab(int index) {
  // An index out of range is clamped, so 9 selects the last tab. The edit's input mode always
  // equals the tab index.
  tab_ = std::clamp(index, 0, static_cast<int>(tabs.size()) - 1);
  edit.inputMode = tab_;
}

bool DataInput::EditEnabled() const { return mode != InputMode::kSearch || tab_ <= 2; }

std::optional<std::string> DataInput::Accept() {
  // Validation runs before any result is written, so a failed check leaves count and entries as
  // they were.
  if (mode == InputMode::kTransmit) {
    if (auto message = ValidateCheckRange(checkStartText, checkEndText, checkRange))
      return message;
  }
  count = CellsToEntries(edit.Cells(), entries);
  // Other modes keep only the cells, while search mode also reads the idle boxes.
  if (mode != InputMode::kSearch) return std::nullopt;
  idleLow = IdleBoundFromSeconds(idleLowText);
  idleHigh = IdleBoundFromSeconds(idleHighText);
  switch (Tab()) {
    case InputTab::kErrorSearch:
      kind = kError;
      isSet = 1;
      break;
    case InputTab::kIdle:
      kind = kIdle;
      // The idle search is set only when at least one bound is non-zero.
      isSet = idleLow != 0 || idleHigh != 0 ? 1 : 0;
      break;
    case InputTab::kDateTime:
      kind = kDateTime;
      isSet = 1;
      break;
    // The characters, hex and special tabs all search characters. They count as set only when
    // there is at least one cell.
    default:
      kind = kCharacters;
      isSet = count != 0 ? 1 : 0;
      break;
  }
  return std::nullopt;
}

void DataInput::ApplyTo(SearchCriteria& c) const {
  // Every criteria field the dialog edits is overwritten. The hit fields are not touched.
  c.kind = kind;
  c.isSet = isSet;
  c.patternLength = count;
  c.pattern = entries;
  c.masks = masks;
  c.ranges = ranges;
  c.errorKinds = errorKinds;
  c.idleLow = idleLow;
  c.idleHigh = idleHigh;
  c.dateLow = dateLow;
  c.timeLow = timeLow;
  c.dateHigh = dateHigh;
  c.timeHigh = timeHigh;
}

}  // namespace lmr::search
