// Control-line chart rows and cells.
#include <gtest/gtest.h>

#include "settings/MeasurementSettings.h"
#include "view/Chart.h"
#include "view/RecordingSurface.h"

namespace lmr::view {
namespace {

using namespace settings;

// One case: model, line interface, protocol and displayLines mask in, and the exact ordered list
// of chart slots DrawnChartSlots must return.
struct SlotsCase {
  int32_t model;
  int32_t lineInterface;
  int32_t protocol;
  uint32_t displayLines;
  std::vector<int> slots;
};

class DrawnSlots : public ::testing::TestWithParam<SlotsCase> {};

TEST_P(DrawnSlots, FollowModelInterfaceAndChoice) {
  const SlotsCase& c = GetParam();
  EXPECT_EQ(DrawnChartSlots(c.model, c.lineInterface, c.protocol, c.displayLines), c.slots);
}

// Mask used as "every line shown", so only model, interface and protocol decide the slots; the
// 0x00A50010 case shows other mask values removing slots.
constexpr uint32_t kAllShown = 0x00555555;

// The same model 22A in async draws slots 2 to 11 over RS-232C but only 8 to 11 over RS-422.
// Interface value 7, which is none of the named constants, must yield an empty list rather than a
// default set.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawnSlots,
    ::testing::Values(SlotsCase{kModel10A, kRs422, kAsync, kAllShown, {2, 3, 4, 5, 6, 7}},
                      SlotsCase{
                          kModel22A, kRs232c, kAsync, kAllShown, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
                      SlotsCase{kModel22A, kRs422, kAsync, kAllShown, {8, 9, 10, 11}},
                      SlotsCase{kModel22A, kTtl, kModbus, kAllShown, {2, 4, 8, 9, 10, 11}},
                      SlotsCase{kModel32A, kTtl, kSpi, kAllShown, {8, 9, 10, 11}},
                      // Hidden (0) and unavailable (2) lines are not drawn.
                      SlotsCase{kModel22A, kRs232c, kAsync, 0x00A50010, {2, 8, 9}},
                      SlotsCase{kModel22A, 7, kAsync, kAllShown, {}}));

// Keeps only the operations of one type, in recorded order, so tests can index the n-th line or
// fill directly.
std::vector<DrawOp> Ops(const RecordingSurface& s, DrawOp::Type type) {
  std::vector<DrawOp> out;
  for (const DrawOp& op : s.ops)
    if (op.type == type) out.push_back(op);
  return out;
}

// Trace style with RS on in the first half and off in the second gives three lines. The first is
// the high level at y+2, here 42. The second is the vertical step at x+12, here 112, falling to
// 50. The third is the low level at 50. Before them come two fills that whiten the cell.
TEST(ChartCell, LineChangeStepsInTheMiddleInTraceStyle) {
  RecordingSurface s;
  ChartCellArgs a;
  a.x = 100;
  a.y = 40;
  a.firstHalf = 1u << kSlotRs;  // on, then off
  a.secondHalf = 0;
  DrawChartCell(s, a, {kSlotRs});
  const auto lines = Ops(s, DrawOp::Type::kLine);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].y, 42);   // high level at y + 2
  EXPECT_EQ(lines[1].x, 112);  // the vertical step at x + 12
  EXPECT_EQ(lines[1].y2, 50);  // down to the low level
  EXPECT_EQ(lines[2].y, 50);
  EXPECT_EQ(Ops(s, DrawOp::Type::kFill).size(), 2u);  // the white erase
}

// Fill style draws two fills per slot, first half then second half, so four fills for two slots.
// CS is on then off, and EX1 is off then on. With row height 12, the second slot's row spans y 14
// to 23.
TEST(ChartCell, FillStyleShowsEachHalfInItsColour) {
  RecordingSurface s;
  ChartCellArgs a;
  a.y = 0;
  a.chartRowHeight = 12;
  a.lineDrawStyle = 1;
  a.firstHalf = 1u << kSlotCs;
  a.secondHalf = 1u << kSlotEx1;
  DrawChartCell(s, a, {kSlotCs, kSlotEx1});
  const auto fills = Ops(s, DrawOp::Type::kFill);
  ASSERT_EQ(fills.size(), 4u);
  EXPECT_EQ(fills[0].fore, colors::kChartOn);
  EXPECT_EQ(fills[1].fore, colors::kChartOff);
  EXPECT_EQ(fills[2].fore, colors::kChartOff);
  EXPECT_EQ(fills[3].fore, colors::kChartOn);
  EXPECT_EQ(fills[2].y, 14);  // second chart row
  EXPECT_EQ(fills[2].y2, 23);
}

// For model 10A, ER is read as a two-bit code at bit 2. Code 3 is neither on nor off: box style
// fills it with kChartUnknown, and trace style draws it at the low level. Code 1 reads on and code
// 2 reads off.
TEST(ChartCell, Model10ANoReadingIsGreyOrLow) {
  ChartCellArgs a;
  a.model10A = true;
  a.firstHalf = a.secondHalf = 3u << 2;  // ER: code 3
  RecordingSurface boxes;
  a.lineDrawStyle = 1;
  DrawChartCell(boxes, a, {kSlotEr});
  EXPECT_EQ(Ops(boxes, DrawOp::Type::kFill)[0].fore, colors::kChartUnknown);
  RecordingSurface trace;
  a.lineDrawStyle = 0;
  DrawChartCell(trace, a, {kSlotEr});
  EXPECT_EQ(Ops(trace, DrawOp::Type::kLine)[0].y, 10);  // low level y + 8
  EXPECT_EQ(LevelOf(1u << 2, kSlotEr, true), LineLevel::kOn);
  EXPECT_EQ(LevelOf(2u << 2, kSlotEr, true), LineLevel::kOff);
}

// DrawChartCell4 takes its slot bits from 4 to 7, so bit 5 turns on the second slot, EX2. When
// printing, rows go towards more negative y. From y = -500 with row height 20, the second row's
// fill runs from -524 to -534. Each half-cell fill is 22 wide.
TEST(ChartCell, FourLineVariantReadsBits4To7InPrintGeometry) {
  RecordingSurface s;
  ChartCellArgs a;
  a.y = -500;
  a.chartRowHeight = 20;
  a.printing = true;
  a.lineDrawStyle = 1;
  a.firstHalf = 1u << 5;  // EX2 on
  DrawChartCell4(s, a, {kSlotEx1, kSlotEx2});
  const auto fills = Ops(s, DrawOp::Type::kFill);
  ASSERT_EQ(fills.size(), 4u);
  EXPECT_EQ(fills[0].fore, colors::kChartOff);
  EXPECT_EQ(fills[2].fore, colors::kChartOn);
  EXPECT_EQ(fills[2].y, -524);  // printed rows go down the page
  EXPECT_EQ(fills[2].y2, -534);
  EXPECT_EQ(fills[1].x2 - fills[1].x, 22);
}

}  // namespace
}  // namespace lmr::view
