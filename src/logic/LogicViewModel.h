// What the logic-analyzer view shows of a capture's sample block: the zoom
// table, the scroll position with its snapping to the trigger's divisions,
// the marker buttons' state machine and marker moves, and where each shown
// line's trace lies.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "capture/CaptureStore.h"

namespace lmr::logic {

inline constexpr int kSampleCount = capture::kLogicSampleCount;
inline constexpr int kPlotLeft = 80;       // x of the first sample
inline constexpr int kPlotTop = 40;
inline constexpr int kPlotBottom = 500;
inline constexpr int kDivisionPixels = 20;
inline constexpr int kZoomCount = 8;
inline constexpr int kInitialZoom = 4;

struct ZoomLevel {
  const char* text;         // shown after "倍率"
  int samplesPerDivision;   // samples in one 20-pixel division
  double pixelsPerSample;
};
extern const std::array<ZoomLevel, kZoomCount> kZoomTable;

// Samples in a view `width` pixels wide at `zoom`: whole divisions right of
// the labels and left of the margin, at most the whole block.
int VisibleSamples(int zoom, int width);

// Word 0 of a sample.
inline bool EndOfData(const capture::LogicSample& s) { return (s.word0 >> 30) & 1u; }
inline bool TriggerBit(const capture::LogicSample& s) { return (s.word0 >> 29) & 1u; }
inline unsigned SdEvent(const capture::LogicSample& s) { return (s.word0 >> 20) & 0xFu; }
inline uint8_t SdByte(const capture::LogicSample& s) { return (s.word0 >> 12) & 0xFFu; }
inline unsigned RdEvent(const capture::LogicSample& s) { return (s.word0 >> 8) & 0xFu; }
inline uint8_t RdByte(const capture::LogicSample& s) { return s.word0 & 0xFFu; }
// Word 1: the level of a line slot (SD 0, RD 1, RS 2 ... EX4 11).
inline bool LevelOf(const capture::LogicSample& s, int slot) {
  return (s.word1 >> (20 + slot)) & 1u;
}
inline constexpr unsigned kEventByte = 6;
inline constexpr unsigned kEventError = 7;

// The index of the last sample that carries the trigger bit, or -1.
int TriggerIndex(const capture::CLogiAna& block);

// The marker buttons' state.
enum class MarkerState {
  kNoData,     // both buttons disabled
  kShown,      // data shown, markers not yet placed
  kPlaced,     // markers placed, none active
  kM1Active,   // the arrow keys move M1
  kM2Active,   // the arrow keys move M2
};

// One shown line: its slot, the top of its row (its high level) and the
// label box left of the plot.
struct TraceRow {
  int slot = 0;
  int top = 0;       // y of the high level; the low level is 16 lower
  int labelTop = 0;  // the label box's rows
  int labelBottom = 0;
};
inline constexpr int kLowOffset = 16;

// The rows of the lines shown: a line is shown when its code is 1 in the
// live `displayLines` and, except SD, in the capture's `availability`. SD's
// trace lies at 90, the next row begins 60 below it (at 90 without SD); RD's
// row is 60 pixels tall, every other line's 30.
std::vector<TraceRow> PlaceRows(uint32_t displayLines, uint32_t availability);

enum class ScrollAction { kLineLeft, kLineRight, kPageLeft, kPageRight };

class LogicViewModel {
 public:
  // Takes the capture's block (null: no block). The trigger and the scroll
  // position for `range` (0 around the trigger, 1 after, 2 before) are
  // taken from a block; without one the previous position stays.
  void Reload(const capture::CLogiAna* block, int16_t range, int width);
  // The view's width changed.
  void Resize(int width);

  // Before drawing: the position is kept inside the block and moved so that
  // the trigger sample lies on a division boundary.
  void Snap();

  void Scroll(ScrollAction action);
  void SetPosition(int position);
  void SetZoom(int zoom);
  // One line right for a positive delta, left for a negative one.
  void Wheel(int delta);
  // Left/Right arrow: moves the active marker (a division with Shift, else
  // the fine step), or scrolls a division when no marker is active.
  void Arrow(bool right, bool shift);
  void PressM1();
  void PressM2();

  int Position() const { return position_; }
  int Zoom() const { return zoom_; }
  int SamplesPerDivision() const { return kZoomTable[zoom_].samplesPerDivision; }
  double PixelsPerSample() const { return kZoomTable[zoom_].pixelsPerSample; }
  int FineStep() const { return fineStep_; }
  int Visible() const { return visible_; }
  int Trigger() const { return trigger_; }
  int M1() const { return m1_; }
  int M2() const { return m2_; }
  MarkerState State() const { return state_; }
  bool MarkersShown() const {
    return state_ == MarkerState::kPlaced || state_ == MarkerState::kM1Active ||
           state_ == MarkerState::kM2Active;
  }
  int Width() const { return width_; }
  // x of a sample, relative to the position (may lie outside the plot).
  int XOf(int sample) const;

 private:
  void Recompute();
  void Place();
  void MoveMarker(int& marker, int by);

  int trigger_ = 0;
  int position_ = 0;
  int zoom_ = kInitialZoom;
  int fineStep_ = 1;
  int visible_ = 0;
  int m1_ = 0;
  int m2_ = 0;
  MarkerState state_ = MarkerState::kNoData;
  int width_ = 0;
};

}  // namespace lmr::logic
