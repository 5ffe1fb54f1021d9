// The row rendering engine and its four protocol renderers.
#include "view/Renderer.h"

#include <algorithm>
#include <cstdio>

#include "capture/ByteTables.h"
#include "capture/TimeFields.h"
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

// Two-digit cells cannot show 100 or more: such values show the overflow
// glyph instead of the digits of the value modulo 256.
const uint16_t kNumberOverflow = 0x8FE4;
uint16_t Number(uint32_t v) {
  return v < 100 ? CellCode(kCellNumber, static_cast<uint8_t>(v)) : kNumberOverflow;
}
// A style-3 digit cell; `value` carries the digit's mark in its high nibble.
uint16_t Digit(uint32_t value) {
  return (value & 0xF) < 10 && value < 0x80 ? CellCode(kCellIdleDigits, static_cast<uint8_t>(value))
                                            : kNumberOverflow;
}
uint16_t Digit(DigitMark mark, uint32_t digit) { return Digit(mark + digit); }

// Idle cell t (0..2) of the six characters "12.345": two digits as one
// number, or a digit with the point beside it.
uint16_t IdleCell(const IdleDigits& d, int t) {
  const int first = d.PlaceAt(2 * t), second = d.PlaceAt(2 * t + 1);
  if (first < 0) return Digit(kPointBefore, d.Place(second));
  if (second < 0) return Digit(kPointAfter, d.Place(first));
  return Number(d.Places(first, second));
}

struct Colors {
  Rgb text;
  Rgb back;
};
constexpr Colors kSdColors{colors::kBlack, colors::kSdBack};
constexpr Colors kRdColors{colors::kBlack, colors::kRdBack};
constexpr Colors kErrorColors{colors::kBlack, colors::kErrorBack};
constexpr Colors kIdleColors{colors::kBlack, colors::kIdleBack};
constexpr Colors kStampColors{colors::kBlack, colors::kStampBack};
constexpr Colors kGreyColors{colors::kGreyText, colors::kGreyBack};
constexpr Colors kModbusMarkColors{colors::kBlack, colors::kModbusMarkBack};
constexpr Colors kHighlightColors{colors::kHighlightText, colors::kHighlightBack};

Colors Pick(Colors normal, bool highlighted) { return highlighted ? kHighlightColors : normal; }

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

class AsyncRenderer : public Renderer {
 protected:
  RowRule Rule() const override { return RowRule::kAsync; }
  bool DrawCells(ViewState& state, Surface& surface, int32_t index, CellPos pos, int style,
                 bool highlighted, bool printer) override;
  // The colours of a data byte; MODBUS overrides them by frame code.
  virtual Colors DataColors(uint32_t /*hi*/, bool sd, bool highlighted) const {
    return Pick(sd ? kSdColors : kRdColors, highlighted);
  }
};

class ModbusRenderer final : public AsyncRenderer {
 public:
  void RedrawModbusCells(ViewState& state, Surface& surface, std::array<int32_t, 2>& sdRequests,
                         std::array<int32_t, 2>& rdRequests) override;

 protected:
  Colors DataColors(uint32_t hi, bool sd, bool highlighted) const override {
    switch ((hi >> 9) & 7) {
      case 1:
      case 4:
        return kGreyColors;
      case 5:
        return kModbusMarkColors;
      default:
        return AsyncRenderer::DataColors(hi, sd, highlighted);
    }
  }
  void Remember(uint32_t kind, int32_t index, CellPos pos) override {
    auto& cells = kind == kKindSdData ? sd_ : rd_;
    std::rotate(cells.begin(), cells.begin() + 1, cells.end());
    cells.back() = {index, pos};
  }

 private:
  struct Remembered {
    int32_t index = -1;
    CellPos pos;
  };
  std::array<Remembered, 4> sd_{};
  std::array<Remembered, 4> rd_{};
};

class SpiRenderer final : public AsyncRenderer {
 protected:
  RowRule Rule() const override { return RowRule::kSpi; }
  bool TwoLineFrameRows() const override { return true; }
  bool DrawCells(ViewState& state, Surface& surface, int32_t index, CellPos pos, int style,
                 bool highlighted, bool printer) override;
};

class I2cRenderer final : public AsyncRenderer {
 protected:
  RowRule Rule() const override { return RowRule::kI2c; }
  bool TwoLineFrameRows() const override { return true; }
  bool DrawCells(ViewState& state, Surface& surface, int32_t index, CellPos pos, int style,
                 bool highlighted, bool printer) override;
};

}  // namespace

std::unique_ptr<Renderer> Renderer::ForProtocol(int32_t protocol) {
  switch (protocol) {
    case settings::kAsync:
      return std::make_unique<AsyncRenderer>();
    case settings::kSpi:
      return std::make_unique<SpiRenderer>();
    case settings::kI2c:
      return std::make_unique<I2cRenderer>();
    case settings::kModbus:
      return std::make_unique<ModbusRenderer>();
    default:
      return nullptr;
  }
}

// ---- labels and highlight ----

std::string DataLabel(const CaptureInfo& info, int slot, bool twoLetterStyle) {
  const std::string& name = info.settings.lineTable[kTableOfSlot[slot]].name;
  return twoLetterStyle ? " " + name + " " : name + " ";
}

std::string ChartLabel(const CaptureInfo& info, int slot) {
  const std::string& name = info.settings.lineTable[kTableOfSlot[slot]].name;
  return (info.settings.signalNameStyle == 1 ? "   " : "  ") + name + "  ";
}

bool Highlighted(const CaptureInfo& info, const HighlightRange& range, int32_t index,
                 uint32_t kind) {
  if (range.kind == 0 || range.startIndex < 0 || range.endIndex < 0) return false;
  // Positions are compared in capture order, so a range across the ring's
  // end still covers its records.
  const int64_t at = OffsetOf(info, index);
  if (at < OffsetOf(info, range.startIndex) || at > OffsetOf(info, range.endIndex)) return false;
  switch (kind) {
    case kKindSdData:
      return range.kind == kHitSd || range.kind == kSelectionSd || range.kind == kHitBothSides;
    case kKindRdData:
      return range.kind == kHitRd || range.kind == kSelectionRd || range.kind == kHitBothSides;
    case kKindSdError:
      return range.kind == kHitSd || range.kind == kHitError || range.kind == kHitBothSides;
    case kKindRdError:
      return range.kind == kHitRd || range.kind == kHitError || range.kind == kHitBothSides;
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
  return row * state.layout.rowHeight + state.layout.topMargin;
}

int Renderer::CellX(const ViewState& state, int column) const {
  return state.layout.dataX + column * state.layout.cellWidth;
}

int Renderer::ChartTop(const ViewState& state, int rowY) const {
  const bool oneLine = FrameMode(state) && !TwoLineFrameRows();
  return rowY + (oneLine ? 1 : 2) * state.layout.secondLineOffset;
}

void Renderer::DataCell(const ViewState& state, Surface& surface, int x, int y, uint16_t code,
                        Rgb text, Rgb back, bool) const {
  surface.Cell(x, y * state.layout.yDirection, code, text, back, state.layout.cellFontHeight);
}

void Renderer::Chart(const ViewState& state, Surface& surface, int x, int rowY, uint32_t first,
                     uint32_t second, bool printer, bool fourLines) const {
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
  for (int k = 0; k <= n; ++k) {
    const int cx = x + k * state.layout.cellWidth;
    DataCell(state, surface, cx, y, kCellBlank, colors::kWhite, colors::kWhite, printer);
    if (withChart) BlankChart(state, surface, cx, chartRowY, printer);
  }
}

void Renderer::CopyLineStates(ViewState& state, uint32_t lo) const {
  if (!state.lineState || state.info->settings.lineCorrelation == 0) return;
  LineState& ls = *state.lineState;
  const auto& s = state.info->settings;
  if (s.model == settings::kModel10A) {
    static constexpr int kEntries[6] = {kLineStateRs, kLineStateEr, kLineStateCs,
                                        kLineStateDr, kLineStateCd, kLineStateCi};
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
    for (int k = 0; k < 4; ++k) set(settings::kSlotEx1 + k, 4 + k);
  } else {
    for (int slot = settings::kSlotRs; slot <= settings::kSlotEx4; ++slot) set(slot, slot);
  }
}

void Renderer::RowHeader(const ViewState& state, Surface& surface, int rowY, int64_t row,
                         int64_t record, bool printer, const char* format) const {
  char text[32];
  const int height = printer ? 30 : 12;
  const int x = printer ? 100 : 4;
  const int dir = state.layout.yDirection;
  std::snprintf(text, sizeof text, format, static_cast<long long>(row));
  surface.Text(x, (rowY + 4) * dir, text, height, colors::kBlack, colors::kWhite);
  if (record < 0) return;
  std::snprintf(text, sizeof text, format, static_cast<long long>(record));
  surface.Text(x, (rowY + state.layout.secondLineOffset + 4) * dir, text, height, colors::kBlack,
               colors::kWhite);
}

// ---- DrawFrame ----

void Renderer::DrawFrame(const ViewState& state, Surface& surface) const {
  const ViewLayout& l = state.layout;
  const CaptureInfo& info = *state.info;
  const bool continuousForm = !FrameMode(state) || TwoLineFrameRows();
  const bool spiOrI2c = TwoLineFrameRows();
  const bool i2c = Rule() == RowRule::kI2c;
  for (int x = l.rowNumberX - 2; x < l.surfaceWidth; x += l.cellWidth)
    surface.Line(x, 0, x, l.surfaceHeight, colors::kWhite);
  const bool twoLetter = info.settings.signalNameStyle == 1;
  for (int row = 0; l.rowHeight > 0 && RowY(state, row) < l.surfaceHeight; ++row) {
    const int y = RowY(state, row);
    surface.Line(0, y - 2, l.surfaceWidth, y - 2, colors::kWhite);
    if (continuousForm) {
      surface.Line(0, y - 3, l.surfaceWidth, y - 3, colors::kBlack);
      surface.Line(0, y - 1, l.surfaceWidth, y - 1, colors::kBlack);
      surface.Text(l.labelX, y + 2, DataLabel(info, kSlotSd, twoLetter), 17, colors::kBlack,
                   colors::kSdBack);
      if (i2c)
        surface.Text(l.labelX, y + l.secondLineOffset + 1, "    ", 17, colors::kBlack,
                     colors::kSdBack);
      else
        surface.Text(l.labelX, y + l.secondLineOffset + 1, DataLabel(info, kSlotRd, twoLetter), 17,
                     colors::kBlack, colors::kRdBack);
    }
    if (!state.options.lineDisplay) continue;
    const int chartTop = y + (continuousForm ? 2 : 1) * l.secondLineOffset;
    for (size_t k = 0; k < state.chartSlots.size(); ++k) {
      const int slot = state.chartSlots[k];
      if (spiOrI2c && slot < settings::kSlotEx1) continue;
      const bool sdSide = !spiOrI2c && (slot == settings::kSlotRs || slot == settings::kSlotEr);
      surface.Text(l.labelX, chartTop + static_cast<int>(k) * l.chartRowHeight + 1,
                   ChartLabel(info, slot), 10, colors::kBlack,
                   sdSide ? colors::kSdBack : colors::kRdBack);
    }
  }
}

// ---- DrawRecord and the protocol cells ----

void Renderer::MapCell(ViewState& state, int32_t index, CellPos pos) const {
  const int cell = pos.column + pos.row * state.layout.cellsPerRow;
  if (fillMap_ && state.cellMap && cell < kCellMapSize)
    (*state.cellMap)[static_cast<size_t>(cell)] = {
        index, static_cast<uint8_t>(Kind(*state.info, index) * 16)};
}

CellPos Renderer::DrawRecord(ViewState& state, Surface& surface, int32_t index, CellPos pos,
                             int style, bool highlighted, bool printer) {
  if (!DrawCells(state, surface, index, pos, style, highlighted, printer)) return pos;
  MapCell(state, index, pos);
  return NextCell(state.layout, pos);
}

bool AsyncRenderer::DrawCells(ViewState& state, Surface& surface, int32_t index, CellPos pos,
                              int style, bool highlighted, bool printer) {
  const uint32_t hi = Hi(*state.info, index);
  const uint32_t kind = hi >> 12;
  const int x = CellX(state, pos.column);
  const int rowY = RowY(state, pos.row);
  const bool oneLine = FrameMode(state) && !TwoLineFrameRows();
  const int line1 = rowY;
  const int line2 = rowY + state.layout.secondLineOffset;
  auto blank = [&](int y) {
    if (!oneLine)
      DataCell(state, surface, x, y, kCellBlank, colors::kWhite, colors::kWhite, printer);
  };
  switch (kind) {
    case kKindSdData:
    case kKindRdData: {
      const bool sd = kind == kKindSdData;
      const Colors c = DataColors(hi, sd, highlighted);
      const uint16_t code = CellCode(style, static_cast<uint8_t>(hi & 0xFF));
      const int y = sd || oneLine ? line1 : line2;
      DataCell(state, surface, x, y, code, c.text, c.back, printer);
      blank(sd ? line2 : line1);
      Chart(state, surface, x, rowY, Lo(*state.info, index), Lo(*state.info, index), printer,
            false);
      CopyLineStates(state, Lo(*state.info, index));
      if (!rememberDone_) Remember(kind, index, pos);
      return true;
    }
    case kKindSdError:
    case kKindRdError: {
      const bool sd = kind == kKindSdError;
      const uint32_t e = hi & 0xFF;
      const Colors c = Pick(kErrorColors, highlighted);
      // Codes without a name draw the error cell without a mark.
      const uint16_t mark = e <= kErrOE ? static_cast<uint16_t>(kCellErrorMark + e) : kCellBlank;
      if (oneLine) {
        DataCell(state, surface, x, line1, mark, c.text, c.back, printer);
      } else {
        // An overrun loses data of both lines: it is marked on both.
        const bool both = e == kErrOE;
        if (sd || both)
          DataCell(state, surface, x, line1, mark, c.text, c.back, printer);
        else
          blank(line1);
        if (!sd || both)
          DataCell(state, surface, x, line2, mark, c.text, c.back, printer);
        else
          blank(line2);
      }
      Chart(state, surface, x, rowY, Lo(*state.info, index), Lo(*state.info, index), printer,
            false);
      return true;
    }
    case kKindIdleHead:
    case kKindIdleCont:
    case kKindStampHead:
    case kKindStampCont:
      if (kind <= kKindIdleCont)
        DrawIdleCell(state, surface, index, pos, highlighted, printer);
      else
        DrawStampCell(state, surface, index, pos, highlighted, printer);
      if (FrameMode(state)) return false;
      // An item's cell has no line states: its chart cell stays empty.
      BlankChart(state, surface, x, rowY, printer);
      return true;
    case kKindI2cCondition: {
      const uint16_t code = (hi & 0xFF) == 1 ? kCellI2cStart : kCellI2cOther;
      DataCell(state, surface, x, line1, code, kGreyColors.text, kGreyColors.back, printer);
      blank(line2);
      Chart(state, surface, x, rowY, Lo(*state.info, index), Lo(*state.info, index), printer,
            Rule() != RowRule::kAsync);
      return true;
    }
    case kKindLineChange:
      if (oneLine)
        DataCell(state, surface, x, line1, kCellBlank, colors::kWhite, colors::kWhite, printer);
      blank(line1);
      blank(line2);
      Chart(state, surface, x, rowY, hi & 0xFFF, Lo(*state.info, index), printer, false);
      return true;
    default:
      return false;
  }
}

bool SpiRenderer::DrawCells(ViewState& state, Surface& surface, int32_t index, CellPos pos,
                            int style, bool highlighted, bool printer) {
  const uint32_t code = state.info->ring[index].code;
  const uint32_t kind = KindOf(code);
  const int x = CellX(state, pos.column);
  const int rowY = RowY(state, pos.row);
  if (kind == kKindSdData) {
    // One SPI record carries the byte shifted out (SD) and the byte shifted
    // in on the same clocks (RD).
    const Colors sd = Pick(kSdColors, highlighted);
    const Colors rd = Pick(kRdColors, highlighted);
    DataCell(state, surface, x, rowY, CellCode(style, static_cast<uint8_t>(HiOf(code) & 0xFF)),
             sd.text, sd.back, printer);
    DataCell(state, surface, x, rowY + state.layout.secondLineOffset,
             CellCode(style, static_cast<uint8_t>(code >> 8)), rd.text, rd.back, printer);
    Chart(state, surface, x, rowY, LoOf(code), LoOf(code), printer, true);
    CopyLineStates(state, LoOf(code));
    return true;
  }
  if (kind == kKindSdError) {
    const bool drawn =
        AsyncRenderer::DrawCells(state, surface, index, pos, style, highlighted, printer);
    Chart(state, surface, x, rowY, LoOf(code), LoOf(code), printer, true);
    return drawn;
  }
  return AsyncRenderer::DrawCells(state, surface, index, pos, style, highlighted, printer);
}

bool I2cRenderer::DrawCells(ViewState& state, Surface& surface, int32_t index, CellPos pos,
                            int style, bool highlighted, bool printer) {
  const uint32_t code = state.info->ring[index].code;
  const uint32_t kind = KindOf(code);
  if (kind != kKindSdData && kind != kKindSdError)
    return AsyncRenderer::DrawCells(state, surface, index, pos, style, highlighted, printer);
  const int x = CellX(state, pos.column);
  const int rowY = RowY(state, pos.row);
  const uint32_t b = HiOf(code) & 0xFF;
  const Colors c = Pick(kind == kKindSdData ? kSdColors : kErrorColors, highlighted);
  const uint16_t cell = kind == kKindSdData ? CellCode(style, static_cast<uint8_t>(b))
                        : b <= kErrOE       ? static_cast<uint16_t>(kCellErrorMark + b)
                                            : kCellBlank;
  DataCell(state, surface, x, rowY, cell, c.text, c.back, printer);
  DataCell(state, surface, x, rowY + state.layout.secondLineOffset, kCellBlank, colors::kWhite,
           colors::kWhite, printer);
  Chart(state, surface, x, rowY, LoOf(code), LoOf(code), printer, true);
  if (kind == kKindSdData) CopyLineStates(state, LoOf(code));
  return true;
}

void ModbusRenderer::RedrawModbusCells(ViewState& state, Surface& surface,
                                       std::array<int32_t, 2>& sdRequests,
                                       std::array<int32_t, 2>& rdRequests) {
  const int style = state.options.hexView ? kCellHex : kCellChar;
  auto redraw = [&](std::array<int32_t, 2>& requests, const std::array<Remembered, 4>& cells,
                    bool sd) {
    for (int32_t& request : requests) {
      if (request < 0) continue;
      for (const Remembered& r : cells) {
        if (r.index != request) continue;
        const uint32_t hi = Hi(*state.info, r.index);
        const Colors c = DataColors(hi, sd, false);
        const bool oneLine = FrameMode(state);
        const int y = RowY(state, r.pos.row) + (sd || oneLine ? 0 : state.layout.secondLineOffset);
        DataCell(state, surface, CellX(state, r.pos.column), y,
                 CellCode(style, static_cast<uint8_t>(hi & 0xFF)), c.text, c.back, false);
        request = -1;
        break;
      }
    }
  };
  redraw(sdRequests, sd_, true);
  redraw(rdRequests, rd_, false);
}

void Renderer::RedrawModbusCells(ViewState&, Surface&, std::array<int32_t, 2>&,
                                 std::array<int32_t, 2>&) {}

// ---- idle and stamp items ----

namespace {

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
    const uint16_t date[4] = {n(s.Year()), d(kSlashBefore, s.m1), d(kSlashAfter, s.m0),
                              n(s.Day())};
    return {date[v], l.time ? time[v] : uint16_t{0}};
  }
  const uint16_t top[4] = {n(s.Month()), d(kSlashBefore, s.d1), d(kSpaceAfter, s.d0),
                           n(s.Hour())};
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

// ---- DrawRows ----

CellPos Renderer::DrawRows(ViewState& state, Surface& surface, const DrawRowsArgs& args) {
  fillMap_ = !args.printer && !state.measuring && state.cellMap != nullptr;
  if (fillMap_) {
    const int n = std::min(state.layout.visibleCells, kCellMapSize);
    std::fill_n(state.cellMap->begin(), n, CellMapEntry{});
  }
  // Any other draw moves the walker away from the live position.
  if (!args.live || !FrameMode(state)) liveNext_ = -1;
  if (state.info->Empty() || state.layout.visibleCells <= 0 || args.maxCount <= 0)
    return args.startPos;
  return FrameMode(state) ? DrawRowsFrame(state, surface, args)
                          : DrawRowsContinuous(state, surface, args);
}

CellPos Renderer::DrawRowsContinuous(ViewState& state, Surface& surface, const DrawRowsArgs& args) {
  const CaptureInfo& info = *state.info;
  const ViewLayout& l = state.layout;
  const int style = state.options.hexView ? kCellHex : kCellChar;
  const int64_t available = OffsetOf(info, info.last) - OffsetOf(info, args.start) + 1;
  const int64_t count = std::min(args.maxCount, available);
  CellPos pos = args.startPos;
  bool moved = false;
  int32_t index = args.start;
  for (int64_t k = 0; k < count; ++k, index = NextIndex(index)) {
    if (moved && pos == args.startPos) break;
    const uint32_t kind = Kind(*state.info, index);
    const int rowY = RowY(state, pos.row);
    if (pos.column == 0) {
      const int64_t offset = OffsetOf(info, index);
      RowHeader(state, surface, rowY, offset / l.cellsPerRow + 1, offset + 1, args.printer, "%08d");
    }
    if (pos == CellPos{} && kind != kKindNone) state.topIndex = index;
    const CellPos next = DrawRecord(state, surface, index, pos, style,
                                    Highlighted(info, args.highlight, index, kind), args.printer);
    state.lastVisibleIndex = index;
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
  if (args.blankRest && !args.printer && !(pos == args.startPos))
    BlankRestContinuous(state, surface, pos);
  return pos;
}

void Renderer::BlankRestContinuous(const ViewState& state, Surface& surface, CellPos pos) const {
  const ViewLayout& l = state.layout;
  for (int row = pos.row; row < l.rowsPerScreen; ++row) {
    const int y = RowY(state, row);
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

void Renderer::BlankStampColumn(const ViewState& state, Surface& surface, int rowY,
                                bool printer) const {
  const int cells = StampColumnCells(state.info->settings.timeStampDisplay);
  if (cells > 0)
    BlankCells(state, surface, state.layout.stampX, rowY, cells - 1, false, rowY, printer);
}

void Renderer::BlankFrameRow(const ViewState& state, Surface& surface, int row, int fromColumn,
                             bool columns, bool printer) const {
  const ViewLayout& l = state.layout;
  const int y = RowY(state, row);
  const int n = l.cellsPerRow - fromColumn;
  BlankCells(state, surface, CellX(state, fromColumn), y, n, true, y, printer);
  if (TwoLineFrameRows())
    BlankCells(state, surface, CellX(state, fromColumn), y + l.secondLineOffset, n, false, y,
               printer);
  if (!columns) return;
  if (state.info->settings.idleDisplay != 0)
    BlankCells(state, surface, l.idleX, y, 2, false, y, printer);
  BlankStampColumn(state, surface, y, printer);
}

void Renderer::BlankRestFrame(const ViewState& state, Surface& surface, CellPos pos) const {
  const ViewLayout& l = state.layout;
  BlankFrameRow(state, surface, pos.row, pos.column, false, false);
  for (int row = pos.row + 1; row < l.rowsPerScreen; ++row) {
    const int y = RowY(state, row);
    surface.Text(4, y + 4, "        ", 12, colors::kWhite, colors::kWhite);
    surface.Text(l.labelX, y, "    ", 17, colors::kWhite, colors::kWhite);
    BlankFrameRow(state, surface, row, 0, true, false);
  }
}

// Draws what the frame-mode walk reports.
struct Renderer::FrameDrawing {
  Renderer& r;
  ViewState& state;
  Surface& surface;
  const DrawRowsArgs& args;
  int style = kCellChar;

  int RowY(int row) const { return r.RowY(state, row); }
  void LeaveRow(const FrameRun& run) {
    r.BlankFrameRow(state, surface, run.pos.row, run.pos.column, false, args.printer);
  }
  void RowStart(const FrameRun&) {}
  void ItemHeader(const FrameRun& run) {
    r.RowHeader(state, surface, RowY(run.pos.row), run.rowNumber + 1, -1, args.printer, "%08d");
  }
  void DataRowStart(const FrameRun& run, bool header) {
    const ViewLayout& l = state.layout;
    const int rowY = RowY(run.pos.row);
    if (run.idleColumnBlank && state.info->settings.idleDisplay != 0)
      r.BlankCells(state, surface, l.idleX, rowY, 2, false, rowY, args.printer);
    if (run.stampColumnBlank) r.BlankStampColumn(state, surface, rowY, args.printer);
    if (header) r.RowHeader(state, surface, rowY, run.rowNumber + 1, -1, args.printer, "%08d");
    // Live drawing treats the screen as a ring of rows: the row after the
    // one begun is cleared for what comes next.
    if (args.live) r.BlankFrameRow(state, surface, NextRow(l, run.pos).row, 0, true, args.printer);
  }
  void Label(int row, bool sd) { r.FrameLabel(state, surface, RowY(row), sd, args.printer); }
  void Item(int32_t index, uint32_t kind, CellPos pos) {
    const bool highlighted = Highlighted(*state.info, args.highlight, index, kind);
    if (kind <= kKindIdleCont)
      r.DrawIdleCell(state, surface, index, pos, highlighted, args.printer);
    else
      r.DrawStampCell(state, surface, index, pos, highlighted, args.printer);
  }
  void Cell(int32_t index, uint32_t kind, CellPos pos) {
    r.DrawRecord(state, surface, index, pos, style,
                 Highlighted(*state.info, args.highlight, index, kind), args.printer);
  }
};

// The walk of a live batch that draws nothing: where each row the batch
// enters begins (the newest rowsPerScreen + 1 of them), the header and label
// each screen row was given last, and the last data record. The records
// still leave the rest of their marks: the cells kept for redrawing and the
// cell map.
struct Renderer::LiveLap {
  LiveLap(Renderer& renderer, ViewState& viewState, int rows)
      : r(renderer),
        state(viewState),
        starts(static_cast<size_t>(rows) + 1),
        header(static_cast<size_t>(rows), -1),
        label(static_cast<size_t>(rows), 0) {}

  void LeaveRow(const FrameRun&) {}
  void RowStart(const FrameRun& at) {
    ++entered;
    if (++slot == starts.size()) slot = 0;
    starts[slot] = at;
  }
  // Where the row `back` rows before the newest entered begins (back at most
  // the screen's rows).
  const FrameRun& Start(int back) const {
    const size_t n = starts.size();
    return starts[(slot + n - static_cast<size_t>(back)) % n];
  }
  void ItemHeader(const FrameRun& run) {
    header[static_cast<size_t>(run.pos.row)] = run.rowNumber + 1;
  }
  void DataRowStart(const FrameRun& run, bool given) {
    if (given) header[static_cast<size_t>(run.pos.row)] = run.rowNumber + 1;
  }
  void Label(int row, bool sd) { label[static_cast<size_t>(row)] = sd ? 1 : 2; }
  void Item(int32_t, uint32_t, CellPos) {}
  void Cell(int32_t index, uint32_t kind, CellPos pos) {
    if (kind == kKindSdData || kind == kKindRdData) {
      r.Remember(kind, index, pos);
      lastData = index;
    }
    r.MapCell(state, index, pos);
  }

  Renderer& r;
  ViewState& state;
  std::vector<FrameRun> starts;  // the newest rows entered, the newest at `slot`
  size_t slot = 0;
  int64_t entered = 0;
  std::vector<int64_t> header;  // row number shown, -1: none given
  std::vector<uint8_t> label;   // 0 none, 1 SD, 2 RD
  int32_t lastData = -1;
};

FrameWalk Renderer::FrameWalkOf(const ViewState& state, const DrawRowsArgs& args,
                                bool counts) const {
  const CaptureInfo& info = *state.info;
  FrameWalk walk;
  walk.info = &info;
  walk.layout = &state.layout;
  walk.rule = Rule();
  walk.codes = FrameCodesOf(info);
  walk.idleColumn = info.settings.idleDisplay != 0;
  walk.stampColumn = StampColumnCells(info.settings.timeStampDisplay) > 0;
  walk.labels = !TwoLineFrameRows();
  walk.live = args.live;
  walk.startPos = args.startPos;
  walk.maxCount = args.maxCount;
  walk.counts = counts;
  return walk;
}

void Renderer::FrameLabel(const ViewState& state, Surface& surface, int rowY, bool sd,
                          bool printer) const {
  const auto& entry = state.info->settings.lineTable[sd ? 1 : 0];
  const std::string label = entry.twoLetter ? " " + entry.name + " " : entry.name + " ";
  surface.Text(state.layout.labelX, rowY * state.layout.yDirection, label, printer ? 38 : 17,
               colors::kBlack, sd ? colors::kSdBack : colors::kRdBack);
}

CellPos Renderer::DrawRowsFrame(ViewState& state, Surface& surface, const DrawRowsArgs& args) {
  const CaptureInfo& info = *state.info;
  const ViewLayout& l = state.layout;
  const RowRule rule = Rule();
  const FrameCodes codes = FrameCodesOf(info);
  // Row number of the row being drawn.
  int64_t rowNumber = 0;
  // A live batch that continues the previous one goes on with its walker and
  // row number; any other live batch takes the walker the rows of the
  // capture give before its first record (one walk from a checkpoint).
  const bool continues = args.live && liveNext_ == args.start;
  const RowIndex* rows = state.rows;
  const bool rowsMatch = rows && rows->displayMode() == kFrameMode && rows->rule() == rule &&
                         rows->cellsPerRow() == l.cellsPerRow && rows->codes() == codes;
  const bool counts = args.live && (continues ? liveCounts_ : rowsMatch);
  if (continues) {
    rowNumber = liveRow_;
  } else {
    if (!args.live) {
      idleColumnBlank_ = stampColumnBlank_ = true;
      walker_ = FrameRowWalker{};
      walker_.rows = 1;  // the row at the start position exists
      rowNumber = rows ? rows->RowOfIndex(info, args.start) : 0;
    } else if (rowsMatch) {
      // The row of the record before the batch: a first record that begins
      // a row moves on to the next number.
      walker_ = rows->WalkerBefore(info, args.start);
      rowNumber = std::max<int64_t>(0, walker_.rows - 1);
    } else {
      rowNumber = rows ? rows->RowOfIndex(info, args.start) : 0;
    }
    walker_.col = args.startPos.column;
  }
  FrameRun run;
  run.index = args.start;
  run.pos = args.startPos;
  run.rowNumber = rowNumber;
  run.topOpen = args.startPos == CellPos{};
  run.walker = walker_;
  run.idleColumnBlank = idleColumnBlank_;
  run.stampColumnBlank = stampColumnBlank_;
  const FrameWalk walk = FrameWalkOf(state, args, counts);
  FrameDrawing drawing{*this, state, surface, args, state.options.hexView ? kCellHex : kCellChar};
  if (!args.live) {
    WalkFrameRows(walk, run, state.topIndex, state.lastVisibleIndex, drawing);
  } else {
    // A live batch can hold many screens of rows. The screen it leaves is
    // drawn by the rows from the last lap on: a first pass without drawing
    // finds where the rows the batch enters begin; drawing starts one screen
    // of rows before the last (that row's drawing blanks the row after it).
    // Rows that did not take part keep the header and label they were given
    // last, so those are put back first. The skipped records still leave the
    // rest of their marks: the cells kept for redrawing, the line states, the
    // cell map and the top record.
    LiveLap lap(*this, state, l.rowsPerScreen);
    FrameRun end = run;
    WalkFrameRows(walk, end, state.topIndex, state.lastVisibleIndex, lap);
    if (lap.entered > l.rowsPerScreen) {
      run = lap.Start(l.rowsPerScreen);
      for (int row = 0; row < l.rowsPerScreen; ++row) {
        const size_t r = static_cast<size_t>(row);
        const int rowY = RowY(state, row);
        if (lap.header[r] >= 0)
          RowHeader(state, surface, rowY, lap.header[r], -1, args.printer, "%08d");
        if (lap.label[r] != 0) FrameLabel(state, surface, rowY, lap.label[r] == 1, args.printer);
      }
    }
    if (lap.lastData >= 0) CopyLineStates(state, Lo(*state.info, lap.lastData));
    rememberDone_ = true;
    WalkFrameRows(walk, run, state.topIndex, state.lastVisibleIndex, drawing);
    rememberDone_ = false;
    liveNext_ = NextIndex(run.index);
    liveRow_ = run.rowNumber;
    liveCounts_ = counts;
  }
  walker_ = run.walker;
  idleColumnBlank_ = run.idleColumnBlank;
  stampColumnBlank_ = run.stampColumnBlank;
  if (args.blankRest && !args.printer && !(run.pos == args.startPos))
    BlankRestFrame(state, surface, run.pos);
  return run.pos;
}

// ---- live drawing ----

CellPos Renderer::RepaintLive(ViewState& state, Surface& surface, int32_t firstNotDrawn,
                              CellPos livePos) {
  const ViewLayout& l = state.layout;
  const CaptureInfo& info = *state.info;
  DrawRowsArgs args;
  if (FrameMode(state)) {
    args.start = state.topIndex < 0 ? info.first : state.topIndex;
    args.maxCount = l.visibleCells;
    args.blankRest = true;
    return DrawRows(state, surface, args);
  }
  if (l.visibleCells <= 0) return livePos;
  const int p = (livePos.row * l.cellsPerRow + livePos.column) % l.visibleCells;
  args.live = true;
  if (!info.wrapped && firstNotDrawn < l.visibleCells) {
    args.start = 0;
    args.maxCount = firstNotDrawn;
    return DrawRows(state, surface, args);
  }
  auto back = [&](int64_t n) {
    int64_t i = firstNotDrawn - n;
    while (i < 0) i += kCaptureCapacity;
    return static_cast<int32_t>(i);
  };
  const int n = (p / l.cellsPerRow + 1) * l.cellsPerRow;
  if (n >= l.visibleCells) {
    args.start = back(p);
    args.maxCount = p;
  } else {
    // The oldest visible records follow the current row, so that the
    // drawing ends just before the live position.
    args.start = back(p + l.visibleCells - n);
    args.maxCount = p + l.visibleCells - n;
    args.startPos = {0, n / l.cellsPerRow};
  }
  return DrawRows(state, surface, args);
}

void Renderer::DrawLiveIdle(ViewState& state, Surface& surface, int32_t firstNotDrawn,
                            uint32_t idle) {
  const ViewLayout& l = state.layout;
  const CaptureInfo& info = *state.info;
  const auto& s = info.settings;
  if (FrameMode(state) || s.idleDisplay == 0 || s.protocol == settings::kSync ||
      l.visibleCells <= 0)
    return;
  const auto shown = DigitsOfIdle(LiveIdleValue(static_cast<uint32_t>(s.idleDisplay), idle));
  if (!shown) return;
  const uint16_t digits[3] = {IdleCell(*shown, 0), IdleCell(*shown, 1), IdleCell(*shown, 2)};
  static constexpr uint8_t kLabels[2][3] = {{16, 17, 31}, {18, 17, 17}};
  const int kind = s.idleDisplayKind == 1 ? 1 : 0;
  const int32_t top = state.topIndex < 0 ? info.first : state.topIndex;
  int64_t cell = static_cast<int64_t>(firstNotDrawn) - top;
  if (cell < 0) cell += kCaptureCapacity;
  if (cell >= l.visibleCells) cell = 0;
  CellPos pos{static_cast<int>(cell % l.cellsPerRow), static_cast<int>(cell / l.cellsPerRow)};
  const int64_t offset = info.last < 0 ? 0 : OffsetOf(info, firstNotDrawn);
  for (int t = 0; t < 3; ++t) {
    const int rowY = RowY(state, pos.row);
    const int x = CellX(state, pos.column);
    if (pos.column == 0)
      RowHeader(state, surface, rowY, offset / l.cellsPerRow + 1, offset + 1, false, "%07d");
    DataCell(state, surface, x, rowY, static_cast<uint16_t>(kCellErrorMark + kLabels[kind][t]),
             kIdleColors.text, kIdleColors.back, false);
    DataCell(state, surface, x, rowY + l.secondLineOffset, digits[t], kIdleColors.text,
             kIdleColors.back, false);
    if (++pos.column >= l.cellsPerRow) {
      // The item goes on at the start of the next row.
      BlankCells(state, surface, CellX(state, pos.column), rowY, 0, true, rowY, false);
      BlankCells(state, surface, CellX(state, pos.column), rowY + l.secondLineOffset, 0, false,
                 rowY, false);
      pos = NextRow(l, pos);
    }
  }
  const int rowY = RowY(state, pos.row);
  const int n = l.cellsPerRow - pos.column;
  BlankCells(state, surface, CellX(state, pos.column), rowY, n, true, rowY, false);
  BlankCells(state, surface, CellX(state, pos.column), rowY + l.secondLineOffset, n, false, rowY,
             false);
}

}  // namespace lmr::view
