// Screen and printer layouts.
#include <gtest/gtest.h>

#include "settings/MeasurementSettings.h"
#include "view/ViewLayout.h"

namespace lmr::view {
namespace {

// One layout input with the five fields it must produce. visibleCells is not listed because Fields
// derives it.
struct LayoutCase {
  const char* name;
  LayoutParams params;
  int rowHeight;
  int dataX;
  int stampX;
  int cellsPerRow;
  int rowsPerScreen;
};

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

// Screen parameters default to protocol 0 with the chart, idle column and time-stamp column off. c
// is the number of chart lines shown.
LayoutParams Screen(int mode, int w, int h, int protocol = 0, bool chart = false, int c = 0,
                    int idle = 0, int stamp = 0) {
  LayoutParams p;
  p.displayMode = mode;
  p.width = w;
  p.height = h;
  p.protocol = protocol;
  p.lineDisplay = chart;
  p.shownLineCount = c;
  p.idleDisplay = idle;
  p.timeStampDisplay = stamp;
  return p;
}

// A printer layout always uses the ASYNC protocol. It also sets forPrinter and the 1-based page
// number, which decides the top margin.
LayoutParams Printer(int mode, int w, int h, int page, bool chart = false, int c = 0, int idle = 0,
                     int stamp = 0) {
  LayoutParams p = Screen(mode, w, h, settings::kAsync, chart, c, idle, stamp);
  p.forPrinter = true;
  p.page = page;
  return p;
}

TEST_P(LayoutTable, Fields) {
  const LayoutCase& c = GetParam();
  const ViewLayout l = ComputeLayout(c.params);
  EXPECT_EQ(l.rowHeight, c.rowHeight);
  EXPECT_EQ(l.dataX, c.dataX);
  EXPECT_EQ(l.stampX, c.stampX);
  EXPECT_EQ(l.cellsPerRow, c.cellsPerRow);
  EXPECT_EQ(l.rowsPerScreen, c.rowsPerScreen);
  // In every case the visible cells equal a full screen of cells per row times rows.
  EXPECT_EQ(l.visibleCells, c.cellsPerRow * c.rowsPerScreen);
}

// On screen the numbers fit cellsPerRow = (width - dataX) / 23 and rowsPerScreen = height /
// rowHeight. FrameAsync gives (1920 - 96) / 23 = 79 and 1080 / 22 = 49. FrameIdleAndFullStamp
// gives (1920 - 372) / 23 = 67. A width below dataX, as in NarrowerThanHeader (50 < 96) or
// FrameNarrowWithColumns (200 < 372), gives 0 cells but still counts rows, e.g. 400 / 43 = 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutTable,
    ::testing::Values(
        LayoutCase{"ContinuousPlain", Screen(0, 326, 430), 43, 96, 96, 10, 10},
        LayoutCase{"ContinuousChartOfThree", Screen(0, 326, 400, 0, true, 3), 80, 96, 96, 10, 5},
        LayoutCase{"ContinuousChartOn_NoLines", Screen(0, 326, 440, 0, true, 0), 44, 96, 96, 10,
                   10},
        LayoutCase{"FrameAsync", Screen(1, 1920, 1080), 22, 96, 96, 79, 49},
        LayoutCase{"FrameSpi", Screen(1, 1920, 1080, settings::kSpi), 43, 96, 96, 79, 25},
        LayoutCase{"FrameModbusChart", Screen(1, 1920, 1080, settings::kModbus, true, 2), 47, 96,
                   96, 79, 22},
        LayoutCase{"FrameIdleAndFullStamp", Screen(1, 1920, 1080, 0, false, 0, 1, 1), 22, 372, 165,
                   67, 49},
        LayoutCase{"FrameStampDateOnly", Screen(1, 1920, 1080, 0, false, 0, 0, 3), 22, 188, 96, 75,
                   49},
        LayoutCase{"FrameIdleAndTimeStamp", Screen(1, 1920, 1080, 0, false, 0, 2, 5), 22, 303, 165,
                   70, 49},
        LayoutCase{"NarrowerThanHeader", Screen(0, 50, 400), 43, 96, 96, 0, 9},
        LayoutCase{"FrameNarrowWithColumns", Screen(1, 200, 400, 0, false, 0, 1, 1), 22, 372, 165,
                   0, 18},
        LayoutCase{"PrinterPage1", Printer(0, 3200, 4000, 1), 100, 311, 311, 62, 35},
        LayoutCase{"PrinterPage2Chart", Printer(0, 3200, 4000, 2, true, 2), 150, 311, 311, 62, 24},
        LayoutCase{"PrinterFrameColumns", Printer(1, 3200, 4000, 1, false, 0, 1, 2), 50, 839, 443,
                   50, 70}),
    [](const auto& p) { return std::string(p.param.name); });

// Printer y runs negative down the page. Page 1 has a 300 top margin and later pages 200, so later
// pages hold one row more. Rows fit (height - topMargin - 200) / rowHeight, giving (4000 - 500) /
// 100 = 35 and (4000 - 400) / 100 = 36. Cells per row fit (3200 - 150 - 311) / 44 = 62.
TEST(Layout, PrinterPageCellsAndDirection) {
  const ViewLayout l = ComputeLayout(Printer(0, 3200, 4000, 1));
  EXPECT_EQ(l.yDirection, -1);
  EXPECT_EQ(l.cellFontHeight, 38);
  EXPECT_EQ(l.topMargin, 300);
  EXPECT_EQ(l.cellsFirstPage, 62 * 35);
  EXPECT_EQ(l.cellsLaterPages, 62 * 36);
  EXPECT_EQ(ComputeLayout(Printer(0, 3200, 4000, 3)).topMargin, 200);
}

}  // namespace
}  // namespace lmr::view
