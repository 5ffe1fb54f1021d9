// Painting of the logic-analyzer view.
#include "logic/LogicPainter.h"

#include <algorithm>
#include <cstdlib>

#include "capture/ByteTables.h"
#include "logic/TimeLabel.h"
#include "settings/MeasurementSettings.h"

namespace lmr::logic {

namespace {

using capture::CLogiAna;
using view::Rgb;
using view::Surface;
namespace colors = view::colors;

// The line-name table lists RD before SD and CS before ER.
constexpr int kTableOfSlot[12] = {1, 0, 2, 4, 3, 5, 6, 7, 8, 9, 10, 11};

// SD and RD each get their own colour so that a line's label box, trace and byte cells match.
// Every other slot shares kLineColor.
Rgb ColorOf(int slot) {
  if (slot == settings::kSlotSd) return kSdColor;
  if (slot == settings::kSlotRd) return kRdColor;
  return kLineColor;
}

// Gives a label's pixel width from the UTF-8 lead byte of each character, so that labels can be
// centred without asking the surface. The lead byte sets how many bytes to skip. For example,
// "-1.5" is four single-byte characters, so it is 4 × 7 = 28 pixels wide.
int TextWidth(std::string_view utf8) {
  // Half the height for a single-byte character, the full height otherwise.
  int w = 0;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    w += n == 1 ? kTextHeight / 2 : kTextHeight;
    i += n;
  }
  return w;
}

// Each label box is filled from labelTop to labelBottom inclusive, hence the +1. The name is
// looked up through kTableOfSlot because the settings table is not in slot order: slot 0 (SD)
// reads entry 1 and slot 1 (RD) reads entry 0.
void Labels(Surface& s, const capture::CaptureInfo& info, const std::vector<TraceRow>& rows) {
  for (const TraceRow& row : rows) {
    const Rgb c = ColorOf(row.slot);
    s.FillRect(1, row.labelTop, 37, row.labelBottom + 1, c);
    const std::string name = " " + info.settings.lineTable[kTableOfSlot[row.slot]].name + " ";
    s.Text(2, row.top, name, kTextHeight, colors::kBlack, c);
  }
}

// Draws the axis at y 60 with a tick every 2 pixels, longer on every tenth tick. Every fourth
// division then gets a centred time label (time from the trigger) and a grid line. Example: 10
// samples per division, position 2000, trigger 2100. Division 4 lies at x 160 and reads
// TimeLabel(rate, 2040 − 2100), that is −60 periods.
void TimeAxis(Surface& s, const LogicViewModel& m, int32_t rate, int width) {
  const int right = width - 40;
  s.Line(kPlotLeft, 60, right, 60, colors::kWhite);
  for (int x = kPlotLeft, k = 0; x <= right; x += 2, ++k)
    s.Line(x, 60, x, 60 + (k % 10 == 0 ? 6 : 3), colors::kWhite);
  const int spd = m.SamplesPerDivision();
  for (int d = 4;; d += 4) {
    const int x = kPlotLeft + d * kDivisionPixels;
    if (x >= right) break;
    const int sample = m.Position() + d * spd;
    const std::string label = TimeLabel(rate, sample - m.Trigger());
    s.Text(x - TextWidth(label) / 2, 43, label, kTextHeight - 2, colors::kWhite, colors::kBlack);
    s.Line(x, 70, x, kPlotBottom, kGridColor);
  }
}

// Draws each level as one horizontal run and adds a vertical edge only where the level changes, so
// a steady stretch costs one line. x is the truncated k × pps. After each sample x moves to that
// sample's right edge, so the last run ends after the last drawn sample, clipped 10 pixels from
// the view's edge.
void Traces(Surface& s, const LogicViewModel& m, const CLogiAna& block,
            const std::vector<TraceRow>& rows, int width) {
  const double pps = m.PixelsPerSample();
  for (const TraceRow& row : rows) {
    const Rgb c = ColorOf(row.slot);
    auto y = [&](bool high) { return high ? row.top : row.top + kLowOffset; };
    int runStart = kPlotLeft;
    // The start level is read with the position clamped to the last sample, because SetPosition
    // allows a position equal to kSampleCount.
    bool level = LevelOf(block.samples[std::min(m.Position(), kSampleCount - 1)], row.slot);
    int x = kPlotLeft;
    for (int k = 0; k < m.Visible(); ++k) {
      const int i = m.Position() + k;
      if (i >= kSampleCount) break;
      x = kPlotLeft + static_cast<int>(k * pps);
      const bool now = LevelOf(block.samples[i], row.slot);
      if (now != level) {
        s.Line(runStart, y(level), x, y(level), c);
        s.Line(x, y(true), x, y(false), c);
        runStart = x;
        level = now;
      }
      x = kPlotLeft + static_cast<int>((k + 1) * pps);
      // A sample flagged end-of-data is the last one drawn for this row.
      if (EndOfData(block.samples[i])) break;
    }
    s.Line(runStart, y(level), std::min(x, width - 10), y(level), c);
  }
}

// Puts a cell over SD or RD only when that line's row is shown. A cell goes only at the first
// sample of an event run, where the previous sample's event code differs, so an event held over
// several samples is labelled once. A cell is drawn 20 pixels wide, ending at the sample's x.
void Events(Surface& s, const LogicViewModel& m, const CLogiAna& block,
            const std::vector<TraceRow>& rows, bool hex, int width) {
  const auto sd = std::find_if(rows.begin(), rows.end(),
                               [](const TraceRow& r) { return r.slot == settings::kSlotSd; });
  const auto rd = std::find_if(rows.begin(), rows.end(),
                               [](const TraceRow& r) { return r.slot == settings::kSlotRd; });
  const int style = hex ? capture::kCellHex : capture::kCellChar;
  auto draw = [&](int x, int y, unsigned event, uint8_t value, Rgb back) {
    uint16_t code = 0;
    if (event == kEventByte) code = capture::CellCode(style, value);
    // Error values 0 to 4 pick consecutive marks after kCellErrorMark. Any other value or event
    // code leaves code 0, and nothing is drawn.
    if (event == kEventError && value <= 4) code = capture::kCellErrorMark + value;
    if (code != 0) s.Cell(x - 20, y, code, colors::kBlack, back, 20);
  };
  for (int k = 0; k < m.Visible(); ++k) {
    const int i = m.Position() + k;
    if (i >= kSampleCount) break;
    const int x = m.XOf(i);
    const capture::LogicSample& now = block.samples[i];
    const capture::LogicSample* before = i > 0 ? &block.samples[i - 1] : nullptr;
    // Because the cell starts at x − 20, x ≥ 105 keeps it at least 25 pixels right of the plot's
    // left edge. The right bound keeps x 10 pixels inside the view.
    if (x >= 105 && x < width - 10) {
      const unsigned se = SdEvent(now), re = RdEvent(now);
      if (sd != rows.end() && (se == kEventByte || se == kEventError) &&
          (before == nullptr || SdEvent(*before) != se))
        draw(x, 120, se, SdByte(now), kSdColor);
      if (rd != rows.end() && (re == kEventByte || re == kEventError) &&
          (before == nullptr || RdEvent(*before) != re))
        draw(x, rd->top + 30, re, RdByte(now), kRdColor);
    }
    if (EndOfData(now)) break;
  }
}

// Half-open range: position + visible itself is out of view.
bool InView(const LogicViewModel& m, int sample) {
  return sample >= m.Position() && sample < m.Position() + m.Visible();
}

// A marker's line and number are drawn only when markers are shown and its sample is in view. Its
// per-row boxes (M1's at x 38, M2's at 58) are always filled, so they show "－" before placement or
// without a block.
void Markers(Surface& s, const LogicViewModel& m, const CLogiAna* block,
             const std::vector<TraceRow>& rows) {
  struct Mark {
    int sample;
    Rgb color;
    const char* label;
    int boxLeft;
  };
  const Mark marks[] = {{m.M1(), kM1Color, "１", 38}, {m.M2(), kM2Color, "２", 58}};
  for (const Mark& mk : marks) {
    if (m.MarkersShown() && InView(m, mk.sample)) {
      const int x = m.XOf(mk.sample);
      s.Line(x, 72, x, kPlotBottom, mk.color);
      s.Text(x - 6, 70, mk.label, kTextHeight - 2, colors::kBlack, mk.color);
    }
    for (const TraceRow& row : rows) {
      const std::string text = m.MarkersShown() && block != nullptr
                                   ? MarkerLevelText(*block, mk.sample, row.slot)
                                   : std::string("－");
      s.FillRect(mk.boxLeft, row.top - 2, mk.boxLeft + 18, row.top + 16, colors::kWhite);
      s.Text(mk.boxLeft + 2, row.top, text, kTextHeight, colors::kBlack, colors::kWhite);
    }
  }
}

// Each readout is TimeLabel of |to − from|, so the order of the markers does not matter. For
// example, M1 at 2010 and M2 at 1990 give "１-２:" for 20 periods.
void Readouts(Surface& s, const LogicViewModel& m, int32_t rate) {
  struct Readout {
    const char* label;
    int from;
    int to;
    int x;
  };
  const Readout readouts[] = {{"Ｔ-１:", m.Trigger(), m.M1(), 310},
                              {"Ｔ-２:", m.Trigger(), m.M2(), 420},
                              {"１-２:", m.M1(), m.M2(), 530}};
  for (const Readout& r : readouts) {
    const std::string text = r.label + TimeLabel(rate, std::abs(r.to - r.from));
    s.Text(r.x, 10, text, kTextHeight, colors::kBlack, kBackground);
  }
}

}  // namespace

// A marker placed outside the block gives "－". Rise and fall are found by comparing with the
// previous sample.
std::string MarkerLevelText(const CLogiAna& block, int sample, int slot) {
  if (sample < 0 || sample >= kSampleCount) return "－";
  const bool now = LevelOf(block.samples[sample], slot);
  if (sample > 0) {
    const bool before = LevelOf(block.samples[sample - 1], slot);
    if (!before && now) return "↑";
    if (before && !now) return "↓";
  }
  return now ? "１" : "０";
}

// Drawn back to front: background, black plot, header texts, labels and axis, then traces and
// cells, then the trigger line over them. Markers come last, so their lines and boxes stay on top.
// Markers are drawn even when block is null.
void PaintLogicView(Surface& s, const LogicViewModel& m, const capture::CaptureInfo& info,
                    const CLogiAna* block, uint32_t displayLines, bool hex, int width,
                    int height) {
  const int32_t rate = info.settings.laSampleRate;
  s.FillRect(0, 0, width, height, kBackground);
  s.FillRect(kPlotLeft, kPlotTop, width - 10, kPlotBottom, colors::kBlack);
  s.Text(10, 12, "倍率", kTextHeight, colors::kBlack, kBackground);
  s.Text(154, 12, kZoomTable[m.Zoom()].text, kTextHeight, colors::kBlack, kBackground);
  s.Text(20, 40, UnitText(rate), kTextHeight - 2, colors::kBlack, kBackground);
  const std::vector<TraceRow> rows = PlaceRows(displayLines, info.settings.lineAvailability);
  Labels(s, info, rows);
  TimeAxis(s, m, rate, width);
  if (block != nullptr) {
    Traces(s, m, *block, rows, width);
    Events(s, m, *block, rows, hex, width);
    if (InView(m, m.Trigger())) {
      const int x = m.XOf(m.Trigger());
      s.Line(x, 72, x, kPlotBottom, kTriggerColor);
      s.Text(x - 8, 70, "Ｔ", kTextHeight - 2, colors::kWhite, kTriggerColor);
    }
  }
  Markers(s, m, block, rows);
  if (m.MarkersShown()) Readouts(s, m, rate);
}

}  // namespace lmr::logic
