// The four protocol renderers: how one record of an ASYNC, SPI, I2C or MODBUS
// capture becomes its cells, and MODBUS's redraw of cells whose frame codes
// changed after they were drawn.
#include <algorithm>

#include "capture/ByteTables.h"
#include "settings/MeasurementSettings.h"
#include "view/RenderCells.h"
#include "view/Renderer.h"

namespace lmr::view {

using namespace capture;

namespace {

// Draws one record as its data cells and its chart cell; the other renderers inherit it and change
// only some kinds.
class AsyncRenderer : public Renderer {
 protected:
  RowRule Rule() const override { return RowRule::kAsync; }
  // Returns true when it drew the record's cell, and false for items in frame mode and for unknown
  // kinds.
  bool DrawCells(ViewState& state, Surface& surface, int32_t index, CellPos pos, int style,
                 bool highlighted, bool printer) override;
  // The colours of a data byte; MODBUS overrides them by frame code.
  virtual Colors DataColors(uint32_t /*hi*/, bool sd, bool highlighted) const {
    return Pick(sd ? kSdColors : kRdColors, highlighted);
  }
};

// Keeps the last four SD and the last four RD data cells it drew, by record index and place, so
// that RedrawModbusCells can repaint them in colours from their current frame codes.
class ModbusRenderer final : public AsyncRenderer {
 public:
  void RedrawModbusCells(ViewState& state, Surface& surface, std::array<int32_t, 2>& sdRequests,
                         std::array<int32_t, 2>& rdRequests) override;

 protected:
  Colors DataColors(uint32_t hi, bool sd, bool highlighted) const override {
    // Bits 9 to 11 of hi hold the frame code: codes 1 and 4 draw grey, code 5 draws the mark
    // colours, and the rest draw the direction colours; grey and mark ignore highlighting.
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
    // Every kind other than SD data goes to the RD list.
    auto& cells = kind == kKindSdData ? sd_ : rd_;
    // Rotating left by one drops the oldest entry and puts the newest last, so after five SD cells
    // the array holds the second to the fifth.
    std::rotate(cells.begin(), cells.begin() + 1, cells.end());
    cells.back() = {index, pos};
  }

 private:
  struct Remembered {
    // An index of -1 marks an empty slot; it never matches a request, because negative requests
    // are skipped.
    int32_t index = -1;
    CellPos pos;
  };
  std::array<Remembered, 4> sd_{};
  std::array<Remembered, 4> rd_{};
};

class SpiRenderer final : public AsyncRenderer {
 protected:
  RowRule Rule() const override { return RowRule::kSpi; }
  // Frame rows keep both data lines for SPI and I2C, so oneLine stays false for them.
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

// Protocols without a renderer, such as SYNC, get null, and callers must check for it.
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

bool AsyncRenderer::DrawCells(ViewState& state, Surface& surface, int32_t index, CellPos pos,
                              int style, bool highlighted, bool printer) {
  const uint32_t hi = Hi(*state.info, index);
  // The top four bits of hi give the record's kind; the low byte holds the data byte, the error
  // code or the condition.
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
      // Unless rememberDone_ is set, the cell's index and place are passed to Remember, which
      // ModbusRenderer keeps for a later redraw.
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
      // The split compares with kKindIdleCont, so both idle kinds must number no higher than it
      // and both stamp kinds must number above it.
      if (kind <= kKindIdleCont)
        DrawIdleCell(state, surface, index, pos, highlighted, printer);
      else
        DrawStampCell(state, surface, index, pos, highlighted, printer);
      // In frame mode an item returns false without touching its chart cell.
      if (FrameMode(state)) return false;
      // An item's cell has no line states: its chart cell stays empty.
      BlankChart(state, surface, x, rowY, printer);
      return true;
    case kKindI2cCondition: {
      // A condition byte of 1 draws the start cell; any other value draws one shared cell.
      const uint16_t code = (hi & 0xFF) == 1 ? kCellI2cStart : kCellI2cOther;
      DataCell(state, surface, x, line1, code, kGreyColors.text, kGreyColors.back, printer);
      blank(line2);
      // The chart's last flag is set only for the SPI and I2C rules; ASYNC and MODBUS keep the
      // kAsync rule.
      Chart(state, surface, x, rowY, Lo(*state.info, index), Lo(*state.info, index), printer,
            Rule() != RowRule::kAsync);
      return true;
    }
    case kKindLineChange:
      if (oneLine)
        DataCell(state, surface, x, line1, kCellBlank, colors::kWhite, colors::kWhite, printer);
      blank(line1);
      blank(line2);
      // Unlike the other kinds, this one gives the chart the low 12 bits of hi as its first state
      // and Lo as its second.
      Chart(state, surface, x, rowY, hi & 0xFFF, Lo(*state.info, index), printer, false);
      return true;
    default:
      return false;
  }
}

bool SpiRenderer::DrawCells(ViewState& state, Surface& surface, int32_t index, CellPos pos,
                            int style, bool highlighted, bool printer) {
  // Reads the raw ring code rather than Hi and Lo, because both bytes come out of it.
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
    // An SD error draws as it does in ASYNC, and the chart is then redrawn with the SPI flag set
    // over the one drawn with the flag clear.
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
  // Only SD data and SD errors are drawn here; every other kind goes to the ASYNC drawing.
  if (kind != kKindSdData && kind != kKindSdError)
    return AsyncRenderer::DrawCells(state, surface, index, pos, style, highlighted, printer);
  const int x = CellX(state, pos.column);
  const int rowY = RowY(state, pos.row);
  const uint32_t b = HiOf(code) & 0xFF;
  const Colors c = Pick(kind == kKindSdData ? kSdColors : kErrorColors, highlighted);
  // Data shows the byte in the chosen style, an error up to kErrOE shows its mark, and any other
  // error code shows a blank cell.
  const uint16_t cell = kind == kKindSdData ? CellCode(style, static_cast<uint8_t>(b))
                        : b <= kErrOE       ? static_cast<uint16_t>(kCellErrorMark + b)
                                            : kCellBlank;
  DataCell(state, surface, x, rowY, cell, c.text, c.back, printer);
  // I2C has one direction, so the second line is always blanked.
  DataCell(state, surface, x, rowY + state.layout.secondLineOffset, kCellBlank, colors::kWhite,
           colors::kWhite, printer);
  Chart(state, surface, x, rowY, LoOf(code), LoOf(code), printer, true);
  // Only a data record updates the copied line states.
  if (kind == kKindSdData) CopyLineStates(state, LoOf(code));
  return true;
}

void ModbusRenderer::RedrawModbusCells(ViewState& state, Surface& surface,
                                       std::array<int32_t, 2>& sdRequests,
                                       std::array<int32_t, 2>& rdRequests) {
  // Redrawn cells use the view's current style, hex or character, and are never highlighted or
  // drawn for the printer.
  const int style = state.options.hexView ? kCellHex : kCellChar;
  auto redraw = [&](std::array<int32_t, 2>& requests, const std::array<Remembered, 4>& cells,
                    bool sd) {
    // Each non-negative request is matched against the four remembered cells of its direction; a
    // match is repainted in colours from the record's current hi and its request is set to -1,
    // while unmatched requests stay for the caller.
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

// Renderers other than ModbusRenderer redraw nothing and leave the requests unchanged.
void Renderer::RedrawModbusCells(ViewState&, Surface&, std::array<int32_t, 2>&,
                                 std::array<int32_t, 2>&) {}

}  // namespace lmr::view
