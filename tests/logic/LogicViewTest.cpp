// The logic-analyzer view's time labels, zoom, scrolling, markers, rows and
// drawing.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

#include "capture/ByteTables.h"
#include "capture/CaptureStore.h"
#include "logic/LogicPainter.h"
#include "logic/LogicViewModel.h"
#include "logic/TimeLabel.h"
#include "settings/MeasurementSettings.h"
#include "view/RecordingSurface.h"

namespace lmr::logic {
namespace {

// One row of the label table: a sample rate in Hz, a signed sample offset and the exact text
// TimeLabel must return for them.
struct LabelCase {
  int32_t rate;
  int64_t samples;
  const char* label;
};

// The scale and the number of decimals depend on the rate. At 5,000 Hz a sample is 0.2 ms, so 7
// samples give "1.4". At 2 MHz, -3 samples are -1.5 µs. At 200 kHz, -4 samples are -20 µs. A rate
// such as 123 Hz yields the bare count, "42". Zero still keeps its decimals, as "0.00".
TEST(LogicTimeLabel, FollowsTheRateTable) {
  const LabelCase cases[] = {
      {1'000, 250, "250"},        {1'000, -12, "-12"},        {2'000'000, -3, "-1.5"},
      {2'000, -1, "-0.5"},        {5'000, 7, "1.4"},          {10'000, -25, "-2.5"},
      {20'000, -7, "-0.35"},      {50'000, 101, "2.02"},      {100'000, 3, "0.03"},
      {200'000, -4, "-20"},       {1'000'000, 9, "9"},        {10'000'000, 15, "1.5"},
      {20'000'000, 3, "0.15"},    {50'000'000, -1, "-0.02"},  {50'000'000, 0, "0.00"},
      {123, 42, "42"},
  };
  // The streamed rate and count name the failing row, because an expectation inside a loop would
  // not otherwise say which case broke.
  for (const LabelCase& c : cases)
    EXPECT_EQ(TimeLabel(c.rate, c.samples), c.label) << c.rate << " Hz, " << c.samples;
  // The unit changes between 100 kHz and 200 kHz. Up to 100 kHz the labels are in milliseconds,
  // and from 200 kHz on they are in microseconds. The padding spaces are part of the expected
  // text.
  EXPECT_EQ(UnitText(1'000), " mSec ");
  EXPECT_EQ(UnitText(100'000), " mSec ");
  EXPECT_EQ(UnitText(200'000), " uSec ");
  EXPECT_EQ(UnitText(50'000'000), " uSec ");
}

// VisibleSamples(zoom index, width) counts whole divisions only. At index 4 the result is 250 for
// both 600 and 611 pixels, because the extra 11 pixels do not complete a division. A 2000-pixel
// width at index 0 gives 4096, the sample count the model tests treat as the end.
TEST(LogicZoom, VisibleSamples) {
  EXPECT_EQ(VisibleSamples(7, 600), 25);   // x10: 1 × (500 / 20)
  EXPECT_EQ(VisibleSamples(4, 600), 250);
  EXPECT_EQ(VisibleSamples(4, 611), 250);  // whole divisions only
  EXPECT_EQ(VisibleSamples(0, 2000), 4096);
  // A 50-pixel width holds no whole division, so the count is zero rather than negative.
  EXPECT_EQ(VisibleSamples(4, 50), 0);
}

// Each test gets a newly made capture block on the heap and a default model.
class LogicModel : public ::testing::Test {
 protected:
  void SetUp() override { block = std::make_unique<capture::CLogiAna>(); }
  // Bit 29 of word0 is the bit these tests set to mark a trigger sample. The OR leaves the
  // sample's other bits as they were.
  void SetTrigger(int i) { block->samples[i].word0 |= 1u << 29; }
  std::unique_ptr<capture::CLogiAna> block;
  LogicViewModel m;
};

// With triggers at 100 and 2003, Reload keeps the later one. Its second argument picks the
// starting position for the same trigger: 0 gives 2000, 2 gives 3876 and 1 gives 0.
TEST_F(LogicModel, TheLaterTriggerSampleCountsAndTheRangeSetsThePosition) {
  SetTrigger(100);
  SetTrigger(2003);
  m.Reload(block.get(), 0, 600);
  EXPECT_EQ(m.Trigger(), 2003);
  EXPECT_EQ(m.Position(), 2000);
  m.Reload(block.get(), 2, 600);
  EXPECT_EQ(m.Position(), 3876);
  m.Reload(block.get(), 1, 600);
  EXPECT_EQ(m.Position(), 0);
  EXPECT_EQ(m.State(), MarkerState::kShown);
  // A capture without samples keeps the position and disables the markers.
  m.SetPosition(1234);
  // Reloading with no block leaves the position set just before (1234) untouched and puts the
  // markers into kNoData.
  m.Reload(nullptr, 1, 600);
  EXPECT_EQ(m.Position(), 1234);
  EXPECT_EQ(m.State(), MarkerState::kNoData);
}

// At the default zoom a division is 10 samples and 250 are visible. From position 2000, Snap moves
// to 2003 so that the trigger falls on a division line.
TEST_F(LogicModel, SnapPutsTheTriggerOnADivisionAndKeepsTheEndInView) {
  SetTrigger(2003);
  m.Reload(block.get(), 0, 600);  // x1: 10 samples a division, 250 visible
  m.Snap();
  EXPECT_EQ(m.Position(), 2003);
  // C++ % keeps the sign of the left operand, but a zero result still means a whole number of
  // divisions either way.
  EXPECT_EQ((m.Trigger() - m.Position()) % m.SamplesPerDivision(), 0);
  m.SetPosition(4000);
  m.Snap();  // 4000 + 250 > 4096 + 10: back to 4096 - 250, then on the grid
  // 4000 + 250 exceeds 4096 + 10, so the position first drops to 3846. It then moves down to 3843,
  // where 2003 - 3843 = -1840 is a multiple of 10.
  EXPECT_EQ(m.Position(), 3843);
}

// Range 1 starts at position 0. A line step is one division (10 samples) and a page is the visible
// count (250). Left moves stop at 0.
TEST_F(LogicModel, ScrollingStopsAtTheEnds) {
  m.Reload(block.get(), 1, 600);
  m.Scroll(ScrollAction::kLineLeft);
  EXPECT_EQ(m.Position(), 0);
  m.Scroll(ScrollAction::kPageRight);
  EXPECT_EQ(m.Position(), 250);
  m.SetPosition(3900);
  // The right limit is 4096 - 250 + 10 = 3856, one division past the point where the last sample
  // reaches the right edge. 3900 + 10 is clamped to that limit.
  m.Scroll(ScrollAction::kLineRight);  // 3900 + 250 is past the end
  EXPECT_EQ(m.Position(), 4096 - 250 + 10);
  // A position already beyond the limit is not pulled back by a line step; it simply stays at
  // 4096.
  m.SetPosition(4096);
  m.Scroll(ScrollAction::kLineRight);
  EXPECT_EQ(m.Position(), 4096);
  m.SetPosition(100);
  m.Scroll(ScrollAction::kPageLeft);
  EXPECT_EQ(m.Position(), 0);
  // One wheel notch of 120 moves one line, 10 samples, in the direction of its sign.
  m.Wheel(120);
  EXPECT_EQ(m.Position(), 10);
  m.Wheel(-120);
  EXPECT_EQ(m.Position(), 0);
}

// Without data, M1 stays in kNoData. Once loaded, the presses cycle through active, placed and the
// other marker as the table lists. A new M1 lands one division after the position and M2 two,
// giving 10 and 20 from position 0.
TEST_F(LogicModel, MarkerButtonsFollowTheStateTable) {
  struct Step {
    bool m1;
    MarkerState after;
  };
  m.PressM1();
  EXPECT_EQ(m.State(), MarkerState::kNoData);
  m.Reload(block.get(), 1, 600);
  const Step steps[] = {{true, MarkerState::kM1Active},  {true, MarkerState::kPlaced},
                        {false, MarkerState::kM2Active}, {true, MarkerState::kM1Active},
                        {false, MarkerState::kM2Active}, {false, MarkerState::kPlaced},
                        {true, MarkerState::kM1Active}};
  for (const Step& s : steps) {
    // The conditional operator is used as a statement here, so both arms return void.
    s.m1 ? m.PressM1() : m.PressM2();
    EXPECT_EQ(m.State(), s.after);
  }
  EXPECT_EQ(m.M1(), 10);
  EXPECT_EQ(m.M2(), 20);
}

// The first flag of Arrow is the direction and the second picks a coarse step of one division over
// a fine step of one sample. From 2010: +1 gives 2011, -10 gives 2001, and 24 coarse steps give
// 2241.
TEST_F(LogicModel, AMarkerLeavingTheVisibleRangeWrapsToItsOtherEnd) {
  m.Reload(block.get(), 0, 600);  // position 2000, 250 visible
  m.Snap();
  m.PressM1();
  ASSERT_EQ(m.M1(), 2010);
  m.Arrow(true, false);  // the fine step: one tenth of a division
  EXPECT_EQ(m.M1(), 2011);
  m.Arrow(false, true);
  EXPECT_EQ(m.M1(), 2001);
  for (int k = 0; k < 24; ++k) m.Arrow(true, true);
  EXPECT_EQ(m.M1(), 2241);
  m.Arrow(true, true);  // 2251 is past 2249: back to the left edge
  EXPECT_EQ(m.M1(), 2000);
  // A fine step left from 2000 leaves the visible range, and the marker wraps to 2250.
  m.Arrow(false, false);
  EXPECT_EQ(m.M1(), 2250);
  EXPECT_EQ(m.M2(), 2020);  // only the active marker moves
  EXPECT_EQ(m.Position(), 2000);
  // With no marker active the arrows scroll.
  m.PressM1();
  m.Arrow(true, false);
  EXPECT_EQ(m.Position(), 2010);
}

// PlaceRows(asked, available) stacks rows from y 90. SD, RD and RS are 60 pixels apart, and CS
// sits 30 below RS. The first label band spans 80 to 139.
TEST(LogicRows, RowsCloseUpBelowHiddenLines) {
  using settings::WithSlotCode;
  uint32_t lines = 0;
  for (int slot : {settings::kSlotSd, settings::kSlotRd, settings::kSlotRs, settings::kSlotCs})
    lines = WithSlotCode(lines, slot, 1);
  const uint32_t available = lines;
  auto rows = PlaceRows(lines, available);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].top, 90);
  EXPECT_EQ(rows[0].labelTop, 80);
  EXPECT_EQ(rows[0].labelBottom, 139);
  EXPECT_EQ(rows[1].top, 150);
  EXPECT_EQ(rows[2].top, 210);
  EXPECT_EQ(rows[3].top, 240);
  // RD hidden: the first control-line row starts 60 pixels below SD.
  rows = PlaceRows(WithSlotCode(lines, settings::kSlotRd, 0), available);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].slot, settings::kSlotRs);
  EXPECT_EQ(rows[1].top - rows[0].top, 60);
  // A line the capture does not have is not drawn, SD always when asked for.
  rows = PlaceRows(lines, WithSlotCode(0, settings::kSlotRs, 1));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].slot, settings::kSlotSd);
  EXPECT_EQ(rows[1].slot, settings::kSlotRs);
  EXPECT_EQ(rows[1].top, 150);
}

TEST(LogicMarkers, LevelTexts) {
  auto block = std::make_unique<capture::CLogiAna>();
  block->samples[0].word1 = 1u << 20;
  block->samples[5].word1 = 1u << 20;
  EXPECT_EQ(MarkerLevelText(*block, 0, 0), "１");
  EXPECT_EQ(MarkerLevelText(*block, 1, 0), "↓");
  EXPECT_EQ(MarkerLevelText(*block, 2, 0), "０");
  EXPECT_EQ(MarkerLevelText(*block, 5, 0), "↑");
  EXPECT_EQ(MarkerLevelText(*block, 5, 1), "０");
}

// The capture runs at 1 kHz and only the RD slot is available. Line-table entries 0 and 1 are
// named RD and SD, and block points into info, so the model and the painter read the same samples.
class LogicPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    info = std::make_unique<capture::CaptureInfo>();
    info->settings.laSampleRate = 1'000;
    info->settings.lineAvailability = settings::WithSlotCode(0, settings::kSlotRd, 1);
    info->settings.lineTable[0].name = "RD";
    info->settings.lineTable[1].name = "SD";
    block = &info->logic;
  }
  // Asks for line slots 0 and 1.
  uint32_t Lines() const {
    return settings::WithSlotCode(settings::WithSlotCode(0, 0, 1), 1, 1);
  }
  std::unique_ptr<capture::CaptureInfo> info;
  capture::CLogiAna* block = nullptr;
  LogicViewModel m;
  view::RecordingSurface s;
};

// After Snap the position is the trigger, 2003, and each sample is 2 pixels wide from x 80. A byte
// cell is drawn 20 pixels left of its sample: for sample 2020, x is 80 + 17 × 2 - 20 = 94.
TEST_F(LogicPaint, TriggerBytesErrorsAndReadouts) {
  block->samples[2003].word0 = 1u << 29;
  block->samples[2005].word0 = (6u << 20) | (0x40u << 12);  // left of x 105: not drawn
  block->samples[2020].word0 = (6u << 20) | (0x41u << 12);  // SD byte 'A'
  block->samples[2021].word0 = (6u << 20) | (0x41u << 12);  // same run, not drawn again
  block->samples[2025].word0 = (7u << 8) | 3u;               // RD break
  block->samples[2030].word0 = 1u << 30;                     // end of data
  block->samples[2030].word1 = 1u << 20;
  m.Reload(block, 0, 600);
  m.Snap();
  m.PressM1();
  PaintLogicView(s, m, *info, block, Lines(), true, 600, 540);
  // Looks through the recorded draw operations for one of the given type starting at the given
  // point.
  auto has = [&](view::DrawOp::Type type, int x, int y) {
    for (const auto& op : s.ops)
      if (op.type == type && op.x == x && op.y == y) return true;
    return false;
  };
  EXPECT_TRUE(has(view::DrawOp::Type::kLine, 80, 72));  // the trigger at the left edge
  int cells = 0;
  for (const auto& op : s.ops) {
    if (op.type != view::DrawOp::Type::kCell) continue;
    ++cells;
    // The SD byte cells lie on y 120 and the RD error cells on y 180.
    if (op.y == 120) {
      EXPECT_EQ(op.code, capture::CellCode(capture::kCellHex, 0x41));
      EXPECT_EQ(op.x, 80 + 17 * 2 - 20);
    } else {
      EXPECT_EQ(op.y, 180);
      EXPECT_EQ(op.x, 80 + 22 * 2 - 20);
      EXPECT_EQ(op.code, capture::kCellErrorMark + 3);
    }
  }
  // There are exactly two cells: sample 2005 falls outside the drawn area, and 2021 repeats the
  // run begun at 2020.
  EXPECT_EQ(cells, 2);
  const auto texts = s.Texts();
  auto contains = [&](const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  };
  // With M1 at 2013 and M2 at 2023, the readouts give trigger-to-M1 10, trigger-to-M2 20 and
  // M1-to-M2 10 samples, each 1 ms at 1 kHz.
  EXPECT_TRUE(contains("Ｔ-１:10"));
  EXPECT_TRUE(contains("Ｔ-２:20"));
  EXPECT_TRUE(contains("１-２:10"));
  EXPECT_TRUE(contains(" mSec "));
  EXPECT_TRUE(contains("40"));  // the fourth division: 40 samples after the trigger
  EXPECT_TRUE(contains(" SD "));
  // The SD trace ends at the end-of-data sample after rising there.
  bool rose = false;
  // Sample 2030 is 27 samples after the position, so its rise is the vertical line at x 134 from y
  // 90 to 106.
  for (const auto& op : s.ops)
    if (op.type == view::DrawOp::Type::kLine && op.x == 80 + 27 * 2 && op.y == 90 &&
        op.y2 == 106)
      rose = true;
  EXPECT_TRUE(rose);
}

// Without a block nothing is drawn as a cell, and exactly four "－" texts appear.
TEST_F(LogicPaint, NoBlockDrawsEmptyRowsWithoutMarkers) {
  m.Reload(nullptr, 0, 600);
  PaintLogicView(s, m, *info, nullptr, Lines(), false, 600, 540);
  for (const auto& op : s.ops) EXPECT_NE(op.type, view::DrawOp::Type::kCell);
  const auto texts = s.Texts();
  // std::count compares each std::string text to the literal.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "－"), 4);
}

}  // namespace
}  // namespace lmr::logic
