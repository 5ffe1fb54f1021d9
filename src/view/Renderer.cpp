// The row rendering engine: its geometry, the grid and labels, and the
// drawing of continuous rows.
#include "view/Renderer.h"

#include <algorithm>
#include <cstdio>

#include "capture/ByteTables.h"
#include "settings/MeasurementSettings.h"
#include "view/Chart.h"

namespace lmr::view {

using namespace capture;
using settings::kSlotRd;
using settings::kSlotSd;

namespace {

// Index in the line-name table (RD, SD, RS, CS, ER, DR, CD, CI, EX1..EX4) of
// a settings slot (SD, RD, RS, ER, CS, DR, CD, CI, EX1..EX4).
constexpr int kTableOfSlot[12] = {1, 0, 2, 4, 3, 5, 6, 7, 8, 9, 10, 11};

}  // namespace

// ---- labels and highlight ----

std::string DataLabel(const CaptureInfo& info, int slot, bool twoLetterStyle) {
  // slot must lie in 0..11, the size of kTableOfSlot; the second slot in slot order (RD) reads
  // table entry 0. The two-letter style adds a leading space.
  const std::string& name = info.settings.lineTable[kTableOfSlot[slot]].name;
  return twoLetterStyle ? " " + name + " " : name + " ";
}

std::string ChartLabel(const CaptureInfo& info, int slot) {
  const std::string& name = info.settings.lineTable[kTableOfSlot[slot]].name;
  // Chart labels are indented one space more in the two-letter name style (signalNameStyle 1).
  return (info.settings.signalNameStyle == 1 ? "   " : "  ") + name + "  ";
}

bool Highlighted(const CaptureInfo& info, const HighlightRange& range, int32_t index,
                 uint32_t kind) {
  // Kind 0 or an unset end means no highlight.
  if (range.kind == 0 || range.startIndex < 0 || range.endIndex < 0) return false;
  // Positions are compared in capture order, so a range across the ring's
  // end still covers its records.
  const int64_t at = OffsetOf(info, index);
  if (at < OffsetOf(info, range.startIndex) || at > OffsetOf(info, range.endIndex)) return false;
  // The record's kind must then fit the range's kind: data records light for their side's hit or
  // selection, error records for their side's hit or an error hit, idle and stamp records only for
  // their own hits; every other kind in range lights for any range kind.
  switch (kind) {
    case kKindSdData:
      return range.kind == kHitSd || range.kind == kSelectionSd;
    case kKindRdData:
      return range.kind == kHitRd || range.kind == kSelectionRd;
    case kKindSdError:
      return range.kind == kHitSd || range.kind == kHitError;
    case kKindRdError:
      return range.kind == kHitRd || range.kind == kHitError;
    case kKindIdleHead:
    case kKindIdleCont:
      return range.kind == kHitIdle;
    case kKindStampHead:
    case kKindStampCont:
      return range.kind == kHitStamp;
    default:
      return true;
  }
}

// ---- geometry helpers ----

int Renderer::RowY(const ViewState& state, int row) const {
  // Layout units before yDirection; DataCell, Chart and RowHeader multiply by yDirection when
  // handing y to the surface.
  return row * state.layout.rowHeight + state.layout.topMargin;
}

int Renderer::CellX(const ViewState& state, int column) const {
  return state.layout.dataX + column * state.layout.cellWidth;
}

int Renderer::ChartTop(const ViewState& state, int rowY) const {
  // Chart rows start below one data line in one-line frame rows and below two otherwise; e.g. rowY
  // 45, secondLineOffset 18 gives 63 or 81.
  const bool oneLine = FrameMode(state) && !TwoLineFrameRows();
  return rowY + (oneLine ? 1 : 2) * state.layout.secondLineOffset;
}

void Renderer::DataCell(const ViewState& state, Surface& surface, int x, int y, uint16_t code,
                        Rgb text, Rgb back, bool) const {
  surface.Cell(x, y * state.layout.yDirection, code, text, back, state.layout.cellFontHeight);
}

void Renderer::Chart(const ViewState& state, Surface& surface, int x, int rowY, uint32_t first,
                     uint32_t second, bool printer, bool fourLines) const {
  // Without the line display or chart slots, no chart is drawn at all.
  if (!state.options.lineDisplay || state.chartSlots.empty()) return;
  ChartCellArgs a;
  a.x = x;
  a.y = ChartTop(state, rowY) * state.layout.yDirection;
  a.chartRowHeight = state.layout.chartRowHeight;
  a.firstHalf = first;
  a.secondHalf = second;
  a.lineDrawStyle = state.options.lineDrawStyle;
  a.printing = printer;
  a.model10A = state.info->settings.model == settings::kModel10A;
  if (fourLines)
    DrawChartCell4(surface, a, state.chartSlots);
  else
    DrawChartCell(surface, a, state.chartSlots);
}

void Renderer::BlankChart(const ViewState& state, Surface& surface, int x, int rowY,
                          bool printer) const {
  if (!state.options.lineDisplay || state.chartSlots.empty()) return;
  ChartCellArgs a;
  a.x = x;
  a.y = ChartTop(state, rowY) * state.layout.yDirection;
  a.chartRowHeight = state.layout.chartRowHeight;
  a.printing = printer;
  BlankChartCell(surface, a, static_cast<int>(state.chartSlots.size()));
}

void Renderer::BlankCells(const ViewState& state, Surface& surface, int x, int y, int n,
                          bool withChart, int chartRowY, bool printer) const {
  // k runs to n inclusive, giving n + 1 cells; from column 3 with n = cellsPerRow - 3 this blanks
  // columns 3 through cellsPerRow.
  for (int k = 0; k <= n; ++k) {
    const int cx = x + k * state.layout.cellWidth;
    DataCell(state, surface, cx, y, kCellBlank, colors::kWhite, colors::kWhite, printer);
    if (withChart) BlankChart(state, surface, cx, chartRowY, printer);
  }
}

void Renderer::CopyLineStates(ViewState& state, uint32_t lo) const {
  // Nothing is copied without a line-state record or with line correlation off.
  if (!state.lineState || state.info->settings.lineCorrelation == 0) return;
  LineState& ls = *state.lineState;
  const auto& s = state.info->settings;
  if (s.model == settings::kModel10A) {
    static constexpr int kEntries[6] = {kLineStateRs, kLineStateEr, kLineStateCs,
                                        kLineStateDr, kLineStateCd, kLineStateCi};
    // Model 10A packs two bits per line, RS in bits 0-1: 1 on, 2 off, 0 or 3 unknown; e.g. lo =
    // 0b0110 gives RS off and ER on.
    for (int k = 0; k < 6; ++k) {
      uint32_t code = (lo >> (2 * k)) & 3u;
      ls[kEntries[k]] = code == 1 ? kLineOn : code == 2 ? kLineOff : kLineUnknown;
    }
    return;
  }
  // The other models carry one bit per line: RS..EX4 in bits 2-11, or only
  // EX1..EX4 in bits 4-7 of SPI and I2C data.
  auto set = [&](int slot, uint32_t bit) {
    ls[kLineStateOfSlot[slot]] = (lo >> bit) & 1u ? kLineOn : kLineOff;
  };
  if (s.protocol == settings::kSpi || s.protocol == settings::kI2c) {
    // SPI and I2C carry only EX1..EX4, in bits 4..7.
    for (int k = 0; k < 4; ++k) set(settings::kSlotEx1 + k, 4 + k);
  } else {
    // Here a line's bit number equals its slot number.
    for (int slot = settings::kSlotRs; slot <= settings::kSlotEx4; ++slot) set(slot, slot);
  }
}

void Renderer::RowHeader(const ViewState& state, Surface& surface, int rowY, int64_t row,
                         int64_t record, bool printer, const char* format) const {
  char text[32];
  // Printer output uses larger text further in: height 30 at x 100 against 12 at x 4.
  const int height = printer ? 30 : 12;
  const int x = printer ? 100 : 4;
  const int dir = state.layout.yDirection;
  std::snprintf(text, sizeof text, format, static_cast<long long>(row));
  surface.Text(x, (rowY + 4) * dir, text, height, colors::kBlack, colors::kWhite);
  // A negative record skips the second header line, which shows the record number under the row
  // number.
  if (record < 0) return;
  std::snprintf(text, sizeof text, format, static_cast<long long>(record));
  surface.Text(x, (rowY + state.layout.secondLineOffset + 4) * dir, text, height, colors::kBlack,
               colors::kWhite);
}

// ---- DrawFrame ----

void Renderer::DrawFrame(const ViewState& state, Surface& surface) const {
  const ViewLayout& l = state.layout;
  const CaptureInfo& info = *state.info;
  // SD and RD data lines with their labels appear in continuous mode and in two-line frame rows
  // (SPI, I2C).
  const bool continuousForm = !FrameMode(state) || TwoLineFrameRows();
  const bool spiOrI2c = TwoLineFrameRows();
  const bool i2c = Rule() == RowRule::kI2c;
  for (int x = l.rowNumberX - 2; x < l.surfaceWidth; x += l.cellWidth)
    surface.Line(x, 0, x, l.surfaceHeight, colors::kWhite);
  const bool twoLetter = info.settings.signalNameStyle == 1;
  // The rowHeight check keeps the loop from never ending; rows are drawn down to surfaceHeight,
  // not to rowsPerScreen.
  for (int row = 0; l.rowHeight > 0 && RowY(state, row) < l.surfaceHeight; ++row) {
    const int y = RowY(state, row);
    // A white separator at y - 2, flanked in continuous form by black lines at y - 3 and y - 1.
    surface.Line(0, y - 2, l.surfaceWidth, y - 2, colors::kWhite);
    if (continuousForm) {
      surface.Line(0, y - 3, l.surfaceWidth, y - 3, colors::kBlack);
      surface.Line(0, y - 1, l.surfaceWidth, y - 1, colors::kBlack);
      surface.Text(l.labelX, y + 2, DataLabel(info, kSlotSd, twoLetter), 17, colors::kBlack,
                   colors::kSdBack);
      // I2C gets no RD label: its second line shows four spaces on the SD colour.
      if (i2c)
        surface.Text(l.labelX, y + l.secondLineOffset + 1, "    ", 17, colors::kBlack,
                     colors::kSdBack);
      else
        surface.Text(l.labelX, y + l.secondLineOffset + 1, DataLabel(info, kSlotRd, twoLetter), 17,
                     colors::kBlack, colors::kRdBack);
    }
    if (!state.options.lineDisplay) continue;
    // The same offset as ChartTop, in unflipped coordinates.
    const int chartTop = y + (continuousForm ? 2 : 1) * l.secondLineOffset;
    for (size_t k = 0; k < state.chartSlots.size(); ++k) {
      const int slot = state.chartSlots[k];
      // SPI and I2C label only the EX lines, yet k still advances, so each label keeps its chart
      // row.
      if (spiOrI2c && slot < settings::kSlotEx1) continue;
      // RS and ER labels take the SD background and the other lines the RD one, except in SPI and
      // I2C where all take RD.
      const bool sdSide = !spiOrI2c && (slot == settings::kSlotRs || slot == settings::kSlotEr);
      surface.Text(l.labelX, chartTop + static_cast<int>(k) * l.chartRowHeight + 1,
                   ChartLabel(info, slot), 10, colors::kBlack,
                   sdSide ? colors::kSdBack : colors::kRdBack);
    }
  }
}

// ---- DrawRecord ----

void Renderer::MapCell(ViewState& state, int32_t index, CellPos pos) const {
  // Cells at or past kCellMapSize are not mapped; the kind is stored times 16, as CellMapEntry
  // reads it.
  const int cell = pos.column + pos.row * state.layout.cellsPerRow;
  if (fillMap_ && state.cellMap && cell < kCellMapSize)
    (*state.cellMap)[static_cast<size_t>(cell)] = {
        index, static_cast<uint8_t>(Kind(*state.info, index) * 16)};
}

CellPos Renderer::DrawRecord(ViewState& state, Surface& surface, int32_t index, CellPos pos,
                             int style, bool highlighted, bool printer) {
  // A record that takes no cell leaves both the position and the cell map untouched.
  if (!DrawCells(state, surface, index, pos, style, highlighted, printer)) return pos;
  MapCell(state, index, pos);
  return NextCell(state.layout, pos);
}

// ---- DrawRows ----

CellPos Renderer::DrawRows(ViewState& state, Surface& surface, const DrawRowsArgs& args) {
  // Only a screen draw with no measurement running refills the map; the first visibleCells entries
  // (at most kCellMapSize) are reset to index -1 so cells left undrawn read as empty.
  fillMap_ = !args.printer && !state.measuring && state.cellMap != nullptr;
  if (fillMap_) {
    const int n = std::min(state.layout.visibleCells, kCellMapSize);
    std::fill_n(state.cellMap->begin(), n, CellMapEntry{});
  }
  // Any other draw moves the walker away from the live position.
  if (!args.live || !FrameMode(state)) frame_.liveNext = -1;
  // With nothing to draw, the start position comes back unchanged.
  if (state.info->Empty() || state.layout.visibleCells <= 0 || args.maxCount <= 0)
    return args.startPos;
  return FrameMode(state) ? DrawRowsFrame(state, surface, args)
                          : DrawRowsContinuous(state, surface, args);
}

CellPos Renderer::DrawRowsContinuous(ViewState& state, Surface& surface, const DrawRowsArgs& args) {
  const CaptureInfo& info = *state.info;
  const ViewLayout& l = state.layout;
  const int style = state.options.hexView ? kCellHex : kCellChar;
  // Counted in capture order via OffsetOf, so a start before the ring's end still counts right;
  // e.g. start at offset 90 and last at 99 leaves 10.
  const int64_t available = OffsetOf(info, info.last) - OffsetOf(info, args.start) + 1;
  const int64_t count = std::min(args.maxCount, available);
  CellPos pos = args.startPos;
  bool moved = false;
  int32_t index = args.start;
  for (int64_t k = 0; k < count; ++k, index = NextIndex(index)) {
    // Once drawing has moved and come back round to the start cell, the screen is full, so the
    // walk stops.
    if (moved && pos == args.startPos) break;
    const uint32_t kind = Kind(*state.info, index);
    const int rowY = RowY(state, pos.row);
    if (pos.column == 0) {
      const int64_t offset = OffsetOf(info, index);
      // Both numbers are 1-based: with cellsPerRow 32 and offset 64 the header shows row 3 and
      // record 65.
      RowHeader(state, surface, rowY, offset / l.cellsPerRow + 1, offset + 1, args.printer, "%08d");
    }
    // The top-left cell's record becomes topIndex only when it has a kind.
    if (pos == CellPos{} && kind != kKindNone) state.topIndex = index;
    const CellPos next = DrawRecord(state, surface, index, pos, style,
                                    Highlighted(info, args.highlight, index, kind), args.printer);
    state.lastVisibleIndex = index;
    // An unchanged position means the record took no cell, so live drawing clears no row for it.
    if (!(next == pos)) {
      moved = true;
      if (args.live && next.column == 0) {
        // Live drawing treats the screen as a ring of rows: a row is cleared
        // before it is reused.
        const int y = RowY(state, next.row);
        BlankCells(state, surface, l.dataX, y, l.cellsPerRow, true, y, args.printer);
        BlankCells(state, surface, l.dataX, y + l.secondLineOffset, l.cellsPerRow, false, y,
                   args.printer);
      }
    }
    pos = next;
  }
  // Blanking the rest is for the screen only, and only when some record moved the position.
  if (args.blankRest && !args.printer && !(pos == args.startPos))
    BlankRestContinuous(state, surface, pos);
  return pos;
}

void Renderer::BlankRestContinuous(const ViewState& state, Surface& surface, CellPos pos) const {
  const ViewLayout& l = state.layout;
  for (int row = pos.row; row < l.rowsPerScreen; ++row) {
    const int y = RowY(state, row);
    // The first row is blanked from pos.column and later rows whole; the row header is hidden with
    // white-on-white spaces only when the whole row is blank.
    const int from = row == pos.row ? pos.column : 0;
    if (from == 0) {
      surface.Text(4, y + 4, "        ", 12, colors::kWhite, colors::kWhite);
      surface.Text(4, y + l.secondLineOffset + 4, "        ", 12, colors::kWhite, colors::kWhite);
    }
    BlankCells(state, surface, CellX(state, from), y, l.cellsPerRow - from, true, y, false);
    BlankCells(state, surface, CellX(state, from), y + l.secondLineOffset, l.cellsPerRow - from,
               false, y, false);
  }
}

}  // namespace lmr::view
