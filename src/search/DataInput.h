// The data-input dialog without its window: its four modes (search criteria,
// a transmit message, a trigger pattern, a single cell), the pages of each,
// the copies it edits and what its default button writes back; with the
// rules of its pages (bit masks, range bounds, idle bounds, CRC/LRC cells).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "search/CellEdit.h"
#include "search/CheckCodes.h"
#include "search/SearchCriteria.h"
#include "settings/MeasurementSettings.h"

namespace lmr::search {

enum class InputMode : int {
  kSearch = 0,      // the data view's search criteria
  kTransmit = 1,    // a transmit message
  kTrigger = 2,     // a trigger character pattern
  kSingleCell = 3,  // one cell: a frame code or a range bound
};

enum class InputTab {
  kCharacters,   // "文字": a grid of every byte's character
  kHex,          // "１６進数": the sixteen hexadecimal digits
  kSpecial,      // "特殊文字": any byte, masks, ranges
  kErrorSearch,  // "エラー" in search mode: error kinds searched
  kIdle,         // "アイドル": idle bounds in seconds
  kDateTime,     // "日時": date/time bounds
  kErrorOutput,  // "エラー" in transmit mode: bytes sent with errors, breaks
  kCheckCode,    // "CRC..": CRC-16 / LRC cells
};

// The tabs of a mode, in order; `model` is the instrument's model code
// (the QM-10A, 100, sends no errors and no check codes).
std::vector<InputTab> TabsOf(InputMode mode, int32_t model);
const char* TabTitle(InputTab tab);
// The most cells the edit takes: 256, or 16 for trigger patterns, 1 for a single cell.
int CellLimit(InputMode mode);
// "検索" in search mode, else "OK".
const char* DefaultButtonText(InputMode mode);

inline constexpr const char* kCaption = "文字入力";
inline constexpr const char* kMessageCrcStart = "開始位置が範囲外です(0～250)。";
inline constexpr const char* kMessageCrcEnd = "終了位置が範囲外です(0～250)。";
inline constexpr int kMaxCheckPosition = 250;

// One bit of a pattern mask as the bit grid shows it.
enum class MaskBit { kDontCare, kZero, kOne };
// Bit (0x80 >> j) of `mask`.
MaskBit MaskBitState(const settings::PatternMask& mask, int j);
// A click on the bit: don't care -> 0 -> 1 -> don't care.
void ToggleMaskBit(settings::PatternMask& mask, int j);

// The cell a range bound is edited as (none while the bound is off).
std::vector<EditCell> RangeBoundCells(const settings::PatternRange& range, bool high);
// The single-cell dialog's result for a bound: the cell's entry code becomes
// the flag (1 for a character, so that the bound applies) and its byte the
// value; no cell turns the bound off (flag and value 0).
void SetRangeBound(settings::PatternRange& range, bool high, std::span<const EditCell> cells);

// An idle bound as its box shows it: "%.4f" seconds, empty for 0 or less.
std::string IdleBoundText(int bound);

// The CRC page's positions read from their boxes: an unsigned decimal number
// up to 250 each (empty is 0), the end not below the start. The message on
// failure.
struct CheckRange {
  int start = 0;
  int end = 0;
};
std::optional<std::string> ValidateCheckRange(std::string_view start, std::string_view end,
                                              CheckRange& out);
// The bytes the check value covers: the operands of the entries of cells
// start..end that exist.
std::vector<uint8_t> CheckedBytes(std::span<const EditCell> cells, CheckRange range);
// The two check cells for `bytes`: the CRC-16's low and high byte, or the
// LRC's two hexadecimal characters. The LRC sums what the bytes spell in
// MODBUS ASCII: when every byte is a hexadecimal digit character and they
// come in pairs, each pair counts as the byte it spells; otherwise each byte
// counts with its own value.
std::array<EditCell, 2> CheckCellsFor(int kind, std::span<const uint8_t> bytes);
// "挿入": two check cells at the caret, when the edit has room for both.
bool InsertCheckCells(CellEdit& edit, int kind, CheckRange range);
// "再計算": the first run of check cells is replaced by fresh ones (caret
// there); nothing when the edit holds no check cell.
bool RecalculateCheckCells(CellEdit& edit, int kind, CheckRange range);

// Everything the dialog edits, as copies of the caller's values.
struct DataInput {
  // Search mode, from the view's criteria; the tab follows its kind.
  static DataInput ForSearch(const SearchCriteria& criteria, int32_t model);
  // A transmit message (with its check-cell range and kind).
  static DataInput ForTransmit(std::span<const settings::DataCell> entries, int count,
                               int crcStart, int crcEnd, int crcKind, int32_t model);
  // A trigger pattern with the trigger's masks and ranges.
  static DataInput ForTrigger(std::span<const settings::DataCell> entries, int count,
                              const std::array<settings::PatternMask, 4>& masks,
                              const std::array<settings::PatternRange, 4>& ranges);
  // One cell (count 0 or 1).
  static DataInput ForSingleCell(std::span<const settings::DataCell> entries, int count);

  InputMode mode = InputMode::kSearch;
  int32_t model = settings::kModel12A;
  std::vector<InputTab> tabs;
  CellEdit edit;
  std::array<settings::PatternMask, 4> masks{};
  std::array<settings::PatternRange, 4> ranges{};
  // Search mode.
  uint8_t errorKinds = 0xFF;
  std::string idleLowText;
  std::string idleHighText;
  SystemTime dateLow, timeLow, dateHigh, timeHigh;
  // Transmit mode: the check-cell range as typed and the kind.
  std::string checkStartText = "0";
  std::string checkEndText = "0";
  int checkKind = kCheckCrc16;

  int TabIndex() const { return tab_; }
  InputTab Tab() const { return tabs.at(static_cast<size_t>(tab_)); }
  // Shows a tab: the edit takes input for it (inputMode = tab index).
  void SelectTab(int index);
  // Whether the edit takes input on the current tab (search mode: only on
  // the first three).
  bool EditEnabled() const;

  // Picking on the pages; each refused at the cell limit.
  bool PickCharacter(uint8_t b) { return edit.Insert(EditCell::Character(b)); }
  bool PickHexDigit(int digit) { return edit.Type("0123456789ABCDEF"[digit & 0xF]); }
  bool PickSpecial(const EditCell& cell) { return edit.Insert(cell); }
  bool InsertBreak() { return edit.Insert({CellKind::kBreak, 0}); }

  // The default button: validates (transmit mode: the CRC page), converts
  // the cells and, in search mode, reads the other pages and decides the
  // kind and isSet from the shown tab. Returns the message of a failed
  // validation (the dialog stays open), else nothing and the results below.
  std::optional<std::string> Accept();

  // Results of Accept.
  int count = 0;
  std::array<settings::DataCell, settings::kTxEntryMaxCells> entries{};
  CheckRange checkRange;
  int kind = kCharacters;
  int isSet = 0;
  int idleLow = 0;
  int idleHigh = 0;

  // Writes the search results into the view's criteria (its hit is kept).
  void ApplyTo(SearchCriteria& criteria) const;

 private:
  int tab_ = 0;
};

}  // namespace lmr::search
