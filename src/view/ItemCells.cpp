// The cells of idle and date/time stamp items, in continuous rows and in the
// frame rows' own columns.
#include "capture/ByteTables.h"
#include "capture/TimeFields.h"
#include "view/RenderCells.h"
#include "view/Renderer.h"

namespace lmr::view {

using namespace capture;

namespace {

// How many records back (1 or 2, or 3 for stamps) the head of a
// continuation lies, within the stored records; 0 when it cannot be found.
int DistanceToHead(const CaptureInfo& info, int32_t index, uint32_t headKind, uint32_t contKind,
                   int maxBack) {
  int64_t available = OffsetOf(info, index);
  int32_t i = index;
  for (int back = 1; back <= maxBack && back <= available; ++back) {
    i = PrevIndex(i);
    uint32_t k = Kind(info, i);
    if (k == headKind) return back;
    if (k != contKind) return 0;
  }
  return 0;
}

// A continuation whose head was overwritten or never stored shows a space.
void DrawOrphanCell(const ViewState& state, Surface& surface, int x, int rowY, Colors c,
                    bool frame) {
  const ViewLayout& l = state.layout;
  surface.Cell(x, rowY * l.yDirection, kCellOrphanIdle, c.text, c.back, l.cellFontHeight);
  if (!frame)
    surface.Cell(x, (rowY + l.secondLineOffset) * l.yDirection, kCellOrphanIdle, c.text, c.back,
                 l.cellFontHeight);
}

}  // namespace

void Renderer::DrawIdleCell(ViewState& state, Surface& surface, int32_t index, CellPos pos,
                            bool highlighted, bool printer) {
  const CaptureInfo& info = *state.info;
  const bool frame = FrameMode(state);
  const int rowY = RowY(state, pos.row);
  const int line2 = rowY + state.layout.secondLineOffset;
  const Colors c = Pick(kIdleColors, highlighted);
  int t = 0;
  if (Kind(*state.info, index) == kKindIdleCont)
    t = DistanceToHead(info, index, kKindIdleHead, kKindIdleCont, 2);
  const int32_t head = t == 0 ? index : (t == 1 ? PrevIndex(index) : PrevIndex(PrevIndex(index)));
  if (Kind(*state.info, index) == kKindIdleCont && t == 0) {
    DrawOrphanCell(state, surface, frame ? state.layout.idleX : CellX(state, pos.column), rowY, c,
                   frame);
    return;
  }
  const auto digits = DigitsOfIdle(DecodeIdle(*state.info, head));
  const uint16_t digit = digits ? IdleCell(*digits, t) : CellCode(kCellChar, ' ');
  if (frame) {
    DataCell(state, surface, state.layout.idleX + t * state.layout.cellWidth, rowY, digit, c.text,
             c.back, printer);
    return;
  }
  static constexpr uint8_t kLabels[2][3] = {{16, 17, 31}, {18, 16, 17}};
  const int kind = state.info->settings.idleDisplayKind == 1 ? 1 : 0;
  const int x = CellX(state, pos.column);
  DataCell(state, surface, x, rowY, static_cast<uint16_t>(kCellErrorMark + kLabels[kind][t]),
           c.text, c.back, printer);
  DataCell(state, surface, x, line2, digit, c.text, c.back, printer);
}

namespace {

// The top and bottom codes of stamp cell v (continuous layout); 0 = blank.
struct StampCodes {
  uint16_t top = 0;
  uint16_t bottom = 0;
};

// The date line over the time line. A date without a year leaves room for
// the hour on the top line, and the time below runs from the minute to the
// hundredths; a format without a date puts its hundredths below the time.
StampCodes StampCell(const StampDigits& s, const StampLines& l, int v) {
  auto n = [](int value) { return Number(static_cast<uint32_t>(value)); };
  auto d = [](DigitMark mark, int digit) { return Digit(mark, static_cast<uint32_t>(digit)); };
  const uint16_t time[4] = {n(s.Hour()), d(kColonBefore, s.n1), d(kColonAfter, s.n0),
                            n(s.Second())};
  if (!l.date) {
    const uint16_t hundredths[4] = {d(kPointBefore, s.f1), d(kSpaceAfter, s.f0), 0, 0};
    return {time[v], l.hundredths ? hundredths[v] : uint16_t{0}};
  }
  if (l.year) {
    const uint16_t date[4] = {n(s.Year()), d(kSlashBefore, s.m1), d(kSlashAfter, s.m0), n(s.Day())};
    return {date[v], l.time ? time[v] : uint16_t{0}};
  }
  const uint16_t top[4] = {n(s.Month()), d(kSlashBefore, s.d1), d(kSpaceAfter, s.d0), n(s.Hour())};
  const uint16_t bottom[4] = {n(s.Minute()), d(kColonBefore, s.s1), d(kPointAfter, s.s0),
                              n(s.Hundredths())};
  return {top[v], bottom[v]};
}

}  // namespace

void Renderer::DrawStampCell(ViewState& state, Surface& surface, int32_t index, CellPos pos,
                             bool highlighted, bool printer) {
  const CaptureInfo& info = *state.info;
  const bool frame = FrameMode(state);
  const int rowY = RowY(state, pos.row);
  const int line2 = rowY + state.layout.secondLineOffset;
  const Colors c = Pick(kStampColors, highlighted);
  int v = 0;
  if (Kind(*state.info, index) == kKindStampCont) {
    v = DistanceToHead(info, index, kKindStampHead, kKindStampCont, 3);
    if (v == 0) {
      DrawOrphanCell(state, surface, frame ? state.layout.stampX : CellX(state, pos.column), rowY,
                     c, frame);
      return;
    }
  }
  int32_t head = index;
  for (int k = 0; k < v; ++k) head = PrevIndex(head);
  const StampDigits digits = DigitsOfStamp(*state.info, head);
  const StampLines* lines = digits.Lines();
  if (!lines) return;
  const StampCodes codes = StampCell(digits, *lines, v);
  auto put = [&](int x, int y, uint16_t code) {
    if (code == 0)
      DataCell(state, surface, x, y, kCellBlank, colors::kWhite, colors::kWhite, printer);
    else
      DataCell(state, surface, x, y, code, c.text, c.back, printer);
  };
  if (!frame) {
    const int x = CellX(state, pos.column);
    put(x, rowY, codes.top);
    put(x, line2, codes.bottom);
    return;
  }
  // Frame rows show the date line and the time line side by side: an hour
  // that shared the date line gets cells of its own, and a date with a year
  // is followed by a space before the time.
  auto at = [&](int position, uint16_t code) {
    put(state.layout.stampX + position * state.layout.cellWidth, rowY, code);
  };
  if (lines->date && !lines->year && v == 3) {
    at(3, Digit(kSpaceBefore, digits.h1));
    at(4, Digit(kColonAfter, digits.h0));
  } else {
    at(v, codes.top);
  }
  if (codes.bottom != 0) at((lines->date ? 5 : 4) + v, codes.bottom);
  if (v == 0 && lines->date && lines->year && lines->time) at(4, kCellOrphanIdle);
}

}  // namespace lmr::view
