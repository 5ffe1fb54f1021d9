// The cell edit without its window: the cells of a transmit message, trigger
// pattern, frame code or search pattern, the caret and selection, the first
// hexadecimal digit typed but not yet paired, and the rules by which typed
// characters and picked cells become cells; also the conversion of cells to
// the pattern and transmit entries the rest of the program stores, and back.
//
// Typing (Type): the cells behave like text of one character per cell.
//   - A selection is replaced by what is typed or inserted.
//   - CR and LF are ignored.
//   - Character input (inputMode 0 and 2): the character becomes the
//     character cell of its byte.
//   - Hexadecimal input (any other inputMode): a digit 0-9, A-F, a-f right
//     behind a pending digit v completes the byte v*16 + digit; any other
//     digit becomes a new pending digit; other characters are dropped.
//   - At most one pending digit exists: typing anywhere but right behind it
//     drops it.
//   - Nothing is added beyond the cell limit (silently), but a digit that
//     completes a pending one is always taken.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/MeasurementSettings.h"

namespace lmr::search {

enum class CellKind : uint8_t {
  kCharacter,  // a byte                                  {1, byte}
  kHalfDigit,  // a first hexadecimal digit, not paired    {100, digit}
  kAnyByte,    // any byte (search, trigger)              {50, 0}
  kMask,       // bit mask n (search, trigger)            {60, n}
  kRange,      // value range n (search, trigger)         {61, n}
  kErrorMark,  // an error record of code e (search)      {51, e}
  kPeOutput,   // a byte sent with a parity error         {5, byte}
  kFeOutput,   // a byte sent with a framing error        {6, byte}
  kBreak,      // a break on the line                     {8, 0}
  kCheck,      // a CRC-16 / LRC check byte               {10, byte}
  kOther,      // an entry the edit does not know; kept as it is
};

struct EditCell {
  CellKind kind = CellKind::kCharacter;
  uint8_t value = 0;  // the byte, digit, mask, range or error code
  uint8_t code = 0;   // the entry code of a kOther cell
  bool operator==(const EditCell&) const = default;

  static EditCell Character(uint8_t b) { return {CellKind::kCharacter, b}; }
};

// The entry a cell is stored as; every cell converts to exactly one entry.
settings::DataCell ToEntry(const EditCell& cell);
// The cell of a stored entry (codes 1, 5, 6, 8, 10, 12, 50, 51, 60, 61 and
// 100; any other code becomes a kOther cell that converts back unchanged).
EditCell FromEntry(const settings::DataCell& entry);
// The cells of the first `count` entries.
std::vector<EditCell> CellsFromEntries(std::span<const settings::DataCell> entries, int count);
// Entries of the cells, each at its cell's position, in an array of 256 whose
// other positions are {0, 0}; returns the number of cells converted.
int CellsToEntries(std::span<const EditCell> cells,
                   std::array<settings::DataCell, settings::kTxEntryMaxCells>& entries);

// The cell code that shows a cell (its entry's list glyph; a pending digit
// shows its digit). Unknown cells have no glyph.
std::optional<uint16_t> EditCellGlyph(const EditCell& cell, bool hexView);

// The state of a three-state check box.
enum class Tick : uint8_t { kClear, kTicked, kMixed };
struct OutputTicks {
  Tick pe = Tick::kClear;
  Tick fe = Tick::kClear;
  Tick pf = Tick::kClear;
  bool operator==(const OutputTicks&) const = default;
};

class CellEdit {
 public:
  explicit CellEdit(int limit = settings::kTxEntryMaxCells) : limit_(limit) {}

  // Which page feeds the edit: 0 and 2 type characters, every other value
  // types hexadecimal digits.
  int inputMode = 0;

  int Limit() const { return limit_; }
  void SetLimit(int limit);
  const std::vector<EditCell>& Cells() const { return cells_; }
  int Size() const { return static_cast<int>(cells_.size()); }
  // Replaces all cells (cut to the limit); caret at the start, no selection.
  void SetCells(std::vector<EditCell> cells);

  // Caret position 0..Size() and the other end of the selection.
  int Caret() const { return caret_; }
  int Anchor() const { return anchor_; }
  bool HasSelection() const { return caret_ != anchor_; }
  int SelectionStart() const { return std::min(caret_, anchor_); }
  int SelectionEnd() const { return std::max(caret_, anchor_); }  // one past the last
  // Moves the caret; with `extend` the anchor stays (a selection grows).
  void SetCaret(int position, bool extend = false);
  void Select(int anchor, int caret);
  void SelectAll() { Select(0, Size()); }

  // Types one single-byte character (rules above). Returns whether the cells changed.
  bool Type(char c);
  // Types every character of `text` in turn.
  void TypeText(std::string_view text);
  // Inserts a picked cell at the caret (replacing a selection); refused at the limit.
  bool Insert(const EditCell& cell);
  // Backspace and Delete: the selection, else the cell before / at the caret.
  bool Backspace();
  bool Delete();
  // Removes cells [from, to) and puts the caret there.
  void Remove(int from, int to);

  // "Pos %d" with the caret's index, or "Pos %d - %d" with the first and
  // last selected cell.
  std::string PositionText() const;

  // The transmit page's "パリティエラー(PE)" / "フレミングエラー(FE)" for
  // `form` kPeOutput or kFeOutput. Without a selection the cell at the caret
  // (the last cell when the caret is at the end) toggles between its
  // character form and that form; a break is left alone. With a selection
  // holding a break nothing happens; when every selected byte cell already
  // has that form they all become character cells, else all take that form.
  bool ToggleOutputForm(CellKind form);
  // The three check boxes for the cell at the caret or the selected cells.
  OutputTicks OutputTicksHere() const;

 private:
  // Index of the pending digit, or -1.
  int PendingDigit() const;
  bool Room() const { return Size() < limit_; }
  void InsertAt(int position, const EditCell& cell);
  // The cells the output toggles act on: [first, last).
  std::pair<int, int> TargetRange() const;

  std::vector<EditCell> cells_;
  int limit_;
  int caret_ = 0;
  int anchor_ = 0;
};

}  // namespace lmr::search
