// Scrolling, zoom, markers and trace rows of the logic-analyzer view.
#include "logic/LogicViewModel.h"

#include <algorithm>

#include "settings/MeasurementSettings.h"

namespace lmr::logic {

// pixelsPerSample is 20 divided by samplesPerDivision, so every level keeps a 20-pixel division:
// 200 samples give 0.1, 10 give 2.0, 1 gives 20.
const std::array<ZoomLevel, kZoomCount> kZoomTable{{
    {"x1/20", 200, 0.1},
    {"x1/10", 100, 0.2},
    {"x1/5 ", 50, 0.4},
    {"x1/2 ", 20, 1.0},
    {"x1   ", 10, 2.0},
    {"x2   ", 5, 4.0},
    {"x5   ", 2, 10.0},
    {"x10  ", 1, 20.0},
}};

// Example: width 600 at zoom 4 gives (600 − 100) / 20 = 25 divisions, and 25 × 10 = 250 samples. A
// width of 100 or less gives none.
int VisibleSamples(int zoom, int width) {
  const int divisions = std::max(0, (width - 100) / kDivisionPixels);
  return std::min(kSampleCount, kZoomTable[zoom].samplesPerDivision * divisions);
}

// Searches from the end so that the last trigger bit wins.
int TriggerIndex(const capture::CLogiAna& block) {
  for (int i = kSampleCount - 1; i >= 0; --i)
    if (TriggerBit(block.samples[i])) return i;
  return -1;
}

// Example: SD and RS shown, RD not. SD's top is 90 and next moves by SD's 60 to 150, so RS's top
// is 150. A skipped slot moves nothing. Each label box starts 10 above its row's top.
std::vector<TraceRow> PlaceRows(uint32_t displayLines, uint32_t availability) {
  using settings::SlotCode;
  std::vector<TraceRow> rows;
  int next = 90;
  for (int slot = settings::kSlotSd; slot <= settings::kSlotEx4; ++slot) {
    const bool shown = SlotCode(displayLines, slot) == 1 &&
                       (slot == settings::kSlotSd || SlotCode(availability, slot) == 1);
    const int height = slot <= settings::kSlotRd ? 60 : 30;
    if (!shown) continue;
    TraceRow row;
    row.slot = slot;
    row.top = next;
    row.labelTop = next - 10;
    row.labelBottom = row.labelTop + height - 1;
    rows.push_back(row);
    next += height;
  }
  return rows;
}

// The fine step is a tenth of a division, at least 1: 200 samples per division give 20, while 10
// and 5 both give 1.
void LogicViewModel::Recompute() {
  fineStep_ = std::max(1, SamplesPerDivision() / 10);
  visible_ = VisibleSamples(zoom_, width_);
}

// A block without a trigger bit puts the trigger at 0. A range other than 0, 1 or 2 keeps the
// previous position. Markers become shown only when coming from kNoData, so a placed or active
// state survives a reload.
void LogicViewModel::Reload(const capture::CLogiAna* block, int16_t range, int width) {
  width_ = width;
  if (block != nullptr) {
    trigger_ = std::max(0, TriggerIndex(*block));
    if (range == 0) position_ = 2000;
    if (range == 1) position_ = 0;
    if (range == 2) position_ = 3876;
    if (state_ == MarkerState::kNoData) state_ = MarkerState::kShown;
  } else {
    state_ = MarkerState::kNoData;
  }
  Recompute();
}

void LogicViewModel::Resize(int width) {
  width_ = width;
  Recompute();
}

// Example: position 2037, 10 samples per division, trigger 2104. The position becomes 2030 + 4 =
// 2034, which is 70 samples (7 divisions) before the trigger. First, a view overrunning the
// block's end by more than one division is pulled back to kSampleCount − visible.
void LogicViewModel::Snap() {
  const int spd = SamplesPerDivision();
  if (position_ + visible_ > kSampleCount + spd) position_ = kSampleCount - visible_;
  position_ = std::max(0, position_);
  position_ = (position_ / spd) * spd + (trigger_ % spd);
}

// Right-scrolling at or past the block's end does nothing. Near the end, both right actions land
// on kSampleCount − visible + spd. That overruns the end by exactly one division, which Snap's
// check still allows.
void LogicViewModel::Scroll(ScrollAction action) {
  const int spd = SamplesPerDivision();
  switch (action) {
    case ScrollAction::kLineLeft:
      position_ = std::max(0, position_ - spd);
      break;
    case ScrollAction::kLineRight:
      if (position_ >= kSampleCount) break;
      position_ = position_ + visible_ < kSampleCount ? position_ + spd
                                                      : kSampleCount - visible_ + spd;
      break;
    case ScrollAction::kPageLeft:
      position_ = std::max(0, position_ - visible_);
      break;
    case ScrollAction::kPageRight:
      if (position_ >= kSampleCount) break;
      position_ = position_ + 2 * visible_ < kSampleCount + spd ? position_ + visible_
                                                                : kSampleCount - visible_ + spd;
      break;
  }
}

// The upper bound is kSampleCount itself, not kSampleCount − 1.
void LogicViewModel::SetPosition(int position) { position_ = std::clamp(position, 0, kSampleCount); }

void LogicViewModel::SetZoom(int zoom) {
  zoom_ = std::clamp(zoom, 0, kZoomCount - 1);
  Recompute();
}

void LogicViewModel::Wheel(int delta) {
  if (delta > 0) Scroll(ScrollAction::kLineRight);
  if (delta < 0) Scroll(ScrollAction::kLineLeft);
}

void LogicViewModel::MoveMarker(int& marker, int by) {
  marker += by;
  // A marker leaving the visible range comes back in at its other end.
  if (marker > position_ + visible_ - 1) marker = position_;
  if (marker < position_) marker = position_ + visible_;
}

// Example at 50 samples per division: the fine step moves 5 samples, Shift moves 50.
void LogicViewModel::Arrow(bool right, bool shift) {
  const int step = (shift ? SamplesPerDivision() : fineStep_) * (right ? 1 : -1);
  if (state_ == MarkerState::kM1Active) {
    MoveMarker(m1_, step);
  } else if (state_ == MarkerState::kM2Active) {
    MoveMarker(m2_, step);
  } else {
    Scroll(right ? ScrollAction::kLineRight : ScrollAction::kLineLeft);
  }
}

void LogicViewModel::Place() {
  m1_ = position_ + SamplesPerDivision();
  m2_ = position_ + 2 * SamplesPerDivision();
}

// The first press from kShown places both markers, one and two divisions right of the position.
// Pressing the active marker's button again makes it inactive (kPlaced). kNoData ignores the
// press.
void LogicViewModel::PressM1() {
  switch (state_) {
    case MarkerState::kNoData:
      break;
    case MarkerState::kShown:
      Place();
      state_ = MarkerState::kM1Active;
      break;
    case MarkerState::kPlaced:
    case MarkerState::kM2Active:
      state_ = MarkerState::kM1Active;
      break;
    case MarkerState::kM1Active:
      state_ = MarkerState::kPlaced;
      break;
  }
}

// The same transitions as PressM1, with M2's states swapped in.
void LogicViewModel::PressM2() {
  switch (state_) {
    case MarkerState::kNoData:
      break;
    case MarkerState::kShown:
      Place();
      state_ = MarkerState::kM2Active;
      break;
    case MarkerState::kPlaced:
    case MarkerState::kM1Active:
      state_ = MarkerState::kM2Active;
      break;
    case MarkerState::kM2Active:
      state_ = MarkerState::kPlaced;
      break;
  }
}

// The product truncates toward zero, so a sample a fraction of a pixel left of the position maps
// to kPlotLeft too.
int LogicViewModel::XOf(int sample) const {
  return kPlotLeft + static_cast<int>((sample - position_) * PixelsPerSample());
}

}  // namespace lmr::logic
