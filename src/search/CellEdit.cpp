// Editing of cells and their conversion to and from stored entries.
#include "search/CellEdit.h"

#include <fmt/format.h>

#include "platform/HexDigits.h"
#include "search/CellText.h"

namespace lmr::search {
namespace {

// These are the only kinds the PE/FE toggles switch between. Masks, ranges, checks and the other
// kinds keep their form.
bool ByteCell(CellKind k) {
  return k == CellKind::kCharacter || k == CellKind::kPeOutput || k == CellKind::kFeOutput;
}

}  // namespace

settings::DataCell ToEntry(const EditCell& cell) {
  const uint8_t v = cell.value;
  switch (cell.kind) {
    case CellKind::kCharacter:
      return {1, v};
    case CellKind::kHalfDigit:
      // A pending digit is stored with code 100, so FromEntry gives it back as a pending digit and
      // not as a byte.
      return {100, v};
    case CellKind::kAnyByte:
      return {50, 0};
    case CellKind::kMask:
      return {60, v};
    case CellKind::kRange:
      return {61, v};
    case CellKind::kErrorMark:
      return {51, v};
    case CellKind::kPeOutput:
      return {5, v};
    case CellKind::kFeOutput:
      return {6, v};
    case CellKind::kBreak:
      return {8, 0};
    case CellKind::kCheck:
      return {10, v};
    case CellKind::kOther:
      return {cell.code, v};
  }
  // Reached only for a kind outside the named enumerators, which is then stored with its code, the
  // same way as kOther.
  return {cell.code, v};
}

EditCell FromEntry(const settings::DataCell& entry) {
  const uint8_t v = entry.operand;
  // Codes 10 and 12 both become kCheck, so an entry {12, x} comes back from ToEntry as {10, x}.
  switch (entry.code) {
    case 1:
      return {CellKind::kCharacter, v};
    case 5:
      return {CellKind::kPeOutput, v};
    case 6:
      return {CellKind::kFeOutput, v};
    case 8:
      return {CellKind::kBreak, 0};
    case 10:
    case 12:
      return {CellKind::kCheck, v};
    case 50:
      return {CellKind::kAnyByte, 0};
    case 51:
      // An operand outside the accepted range falls through to kOther and keeps its code. For
      // example, {60, 7} becomes kOther with value 7 and code 60, and ToEntry returns {60, 7}
      // unchanged.
      if (v <= 4) return {CellKind::kErrorMark, v};
      break;
    case 60:
      if (v <= 3) return {CellKind::kMask, v};
      break;
    case 61:
      if (v <= 3) return {CellKind::kRange, v};
      break;
    case 100:
      if (v <= 15) return {CellKind::kHalfDigit, v};
      break;
    default:
      break;
  }
  return {CellKind::kOther, v, entry.code};
}

std::vector<EditCell> CellsFromEntries(std::span<const settings::DataCell> entries, int count) {
  std::vector<EditCell> cells;
  // A negative count reads as 0, and a count larger than the span is cut to its size.
  const size_t n = std::min(entries.size(), static_cast<size_t>(std::max(count, 0)));
  for (size_t i = 0; i < n; ++i) cells.push_back(FromEntry(entries[i]));
  return cells;
}

int CellsToEntries(std::span<const EditCell> cells,
                   std::array<settings::DataCell, settings::kTxEntryMaxCells>& entries) {
  // Clearing first leaves every position past the last cell at {0, 0}, so a shorter message drops
  // the entries of a longer earlier one.
  entries.fill({});
  const size_t n = std::min(cells.size(), entries.size());
  for (size_t i = 0; i < n; ++i) entries[i] = ToEntry(cells[i]);
  return static_cast<int>(n);
}

std::optional<uint16_t> EditCellGlyph(const EditCell& cell, bool hexView) {
  // A pending digit gets its own glyph because code 100 has no list glyph in CellGlyphCode.
  if (cell.kind == CellKind::kHalfDigit) return HalfDigitGlyph(cell.value & 0x0F);
  return CellGlyphCode(ToEntry(cell), hexView);
}

// Cutting the cells can leave the caret or anchor past the end, so Select clamps both to the new
// size.
void CellEdit::SetLimit(int limit) {
  limit_ = std::max(limit, 0);
  if (Size() > limit_) cells_.resize(static_cast<size_t>(limit_));
  Select(anchor_, caret_);
}

void CellEdit::SetCells(std::vector<EditCell> cells) {
  if (static_cast<int>(cells.size()) > limit_) cells.resize(static_cast<size_t>(limit_));
  cells_ = std::move(cells);
  // Earlier positions may not exist in the new cells, so the caret goes back to the start.
  caret_ = anchor_ = 0;
}

void CellEdit::SetCaret(int position, bool extend) {
  caret_ = std::clamp(position, 0, Size());
  if (!extend) anchor_ = caret_;
}

void CellEdit::Select(int anchor, int caret) {
  anchor_ = std::clamp(anchor, 0, Size());
  caret_ = std::clamp(caret, 0, Size());
}

int CellEdit::PendingDigit() const {
  for (int i = 0; i < Size(); ++i)
    if (cells_[static_cast<size_t>(i)].kind == CellKind::kHalfDigit) return i;
  return -1;
}

// Neither the limit nor the position is checked here. Callers pass a position in 0..Size() and
// check Room first.
void CellEdit::InsertAt(int position, const EditCell& cell) {
  cells_.insert(cells_.begin() + position, cell);
  caret_ = anchor_ = position + 1;
}

void CellEdit::Remove(int from, int to) {
  from = std::clamp(from, 0, Size());
  // The clamp keeps `to` at or after `from`. For example, Remove(5, 2) on 10 cells removes nothing
  // and puts the caret at 5.
  to = std::clamp(to, from, Size());
  cells_.erase(cells_.begin() + from, cells_.begin() + to);
  caret_ = anchor_ = from;
}

bool CellEdit::Type(char c) {
  if (c == '\r' || c == '\n') return false;
  bool changed = false;
  if (HasSelection()) {
    Remove(SelectionStart(), SelectionEnd());
    changed = true;
  }
  // A pending digit survives only a character typed right behind it.
  int pending = PendingDigit();
  // Any pending digit not directly before the caret is erased, and the caret shifts left when it
  // sat after it. For example, with the pending digit at 3 and the caret at 7, index 3 is erased
  // and the caret becomes 6.
  if (pending >= 0 && pending != caret_ - 1) {
    const int caret = caret_ > pending ? caret_ - 1 : caret_;
    cells_.erase(cells_.begin() + pending);
    caret_ = anchor_ = caret;
    changed = true;
    pending = -1;
  }
  if (inputMode == 0 || inputMode == 2) {
    if (!Room()) return changed;
    InsertAt(caret_, EditCell::Character(static_cast<uint8_t>(c)));
    return true;
  }
  // Anything but a digit (either case) is not typed.
  const int digit = platform::HexDigitValue(c);
  if (digit < 0) return changed;
  // Completing a digit replaces the pending cell in place and skips the Room check, so it works
  // even at the limit. For example, pending A and then '5' gives byte 0xA5, with the caret already
  // behind it.
  if (pending >= 0) {
    EditCell& half = cells_[static_cast<size_t>(pending)];
    half = EditCell::Character(static_cast<uint8_t>(half.value << 4 | digit));
    return true;
  }
  if (!Room()) return changed;
  InsertAt(caret_, {CellKind::kHalfDigit, static_cast<uint8_t>(digit)});
  return true;
}

void CellEdit::TypeText(std::string_view text) {
  // The changed result of each character is dropped.
  for (char c : text) Type(c);
}

bool CellEdit::Insert(const EditCell& cell) {
  if (HasSelection()) Remove(SelectionStart(), SelectionEnd());
  if (!Room()) return false;
  InsertAt(caret_, cell);
  return true;
}

bool CellEdit::Backspace() {
  if (HasSelection()) {
    Remove(SelectionStart(), SelectionEnd());
    return true;
  }
  if (caret_ == 0) return false;
  Remove(caret_ - 1, caret_);
  return true;
}

bool CellEdit::Delete() {
  if (HasSelection()) {
    Remove(SelectionStart(), SelectionEnd());
    return true;
  }
  if (caret_ >= Size()) return false;
  Remove(caret_, caret_ + 1);
  return true;
}

std::string CellEdit::PositionText() const {
  if (!HasSelection()) return fmt::format("Pos {}", caret_);
  // The end is one past the last cell, so cells 2, 3 and 4 selected give "Pos 2 - 4".
  return fmt::format("Pos {} - {}", SelectionStart(), SelectionEnd() - 1);
}

std::pair<int, int> CellEdit::TargetRange() const {
  if (HasSelection()) return {SelectionStart(), SelectionEnd()};
  if (cells_.empty()) return {0, 0};
  // With the caret at the end, the last cell is the target. For example, with 5 cells and the
  // caret at 5 the range is [4, 5).
  const int at = caret_ < Size() ? caret_ : Size() - 1;
  return {at, at + 1};
}

// The first pass only decides the direction, and a break stops everything before anything changes.
// Only byte cells count toward allInForm, so a range without byte cells stays all-in-form, changes
// nothing and returns false.
bool CellEdit::ToggleOutputForm(CellKind form) {
  const auto [first, last] = TargetRange();
  if (first == last) return false;
  bool allInForm = true;
  for (int i = first; i < last; ++i) {
    const CellKind k = cells_[static_cast<size_t>(i)].kind;
    if (k == CellKind::kBreak) return false;
    if (ByteCell(k) && k != form) allInForm = false;
  }
  bool changed = false;
  for (int i = first; i < last; ++i) {
    EditCell& cell = cells_[static_cast<size_t>(i)];
    if (!ByteCell(cell.kind)) continue;
    const CellKind next = allInForm ? CellKind::kCharacter : form;
    changed = changed || cell.kind != next;
    cell.kind = next;
  }
  return changed;
}

// Each cell gives its own ticks, and every box on which two cells differ becomes kMixed. A break
// makes all three boxes mixed, and pf is set only that way. An empty range gives all clear. For
// example, a PE cell and a character cell give pe kMixed and fe kClear.
OutputTicks CellEdit::OutputTicksHere() const {
  const auto [first, last] = TargetRange();
  std::optional<OutputTicks> mixed;
  for (int i = first; i < last; ++i) {
    OutputTicks t;
    switch (cells_[static_cast<size_t>(i)].kind) {
      case CellKind::kPeOutput:
        t.pe = Tick::kTicked;
        break;
      case CellKind::kFeOutput:
        t.fe = Tick::kTicked;
        break;
      case CellKind::kBreak:
        t = {Tick::kMixed, Tick::kMixed, Tick::kMixed};
        break;
      default:
        break;
    }
    if (!mixed) {
      mixed = t;
      continue;
    }
    if (mixed->pe != t.pe) mixed->pe = Tick::kMixed;
    if (mixed->fe != t.fe) mixed->fe = Tick::kMixed;
    if (mixed->pf != t.pf) mixed->pf = Tick::kMixed;
  }
  return mixed.value_or(OutputTicks{});
}

}  // namespace lmr::search
