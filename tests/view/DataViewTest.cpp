// Scrolling, hit-testing, selection, copy and the view side of searching.
#include <gtest/gtest.h>

#include "ViewFixture.h"
#include "view/DataView.h"
#include "view/RecordingSurface.h"

namespace lmr::view {
namespace {

using namespace test;

// The builder writes records into info and the view reads the same info. The members are declared
// info, builder, view, so info exists before the two constructors that take it.
class DataViewTest : public ::testing::Test {
 protected:
  DataViewTest() : builder(info), view(info) {}

  // Sizes the area to exactly `cells` 23-pixel cells after the 96-pixel row header, and exactly
  // `rows` 43-pixel rows.
  void Layout(int cells, int rows) { view.LayoutForCapture(options, 96 + cells * 23, rows * 43); }
  // Draws onto a throwaway surface, so that later scroll and mouse calls follow a real draw at the
  // current layout.
  void Draw() {
    RecordingSurface s;
    view.Draw(s);
  }
  // The centre of visible cell (column, row) of continuous rows.
  static int X(int column) { return 96 + column * 23 + 11; }
  // Ten pixels into the row, inside its cell area; CellAt treats y 0 as outside.
  static int Y(int row) { return row * 43 + 10; }

  CaptureInfo info;
  CaptureBuilder builder;
  DataView view;
  ViewOptions options;
  // Destination for Copy; it holds kClipboardCells cells, and the copy test relies on 256 of them.
  std::array<settings::DataCell, kClipboardCells> clip{};
};

// 25 records at ten per row in a ten-row area; the expected row count and scroll bar values are
// checked exactly as shown. At width 80, smaller than the 96-pixel header, no cell fits, and the
// maximum is still 1 rather than 0.
TEST_F(DataViewTest, ScrollMaximumFollowsTheRowCount) {
  builder.Many(25, Code(1, 'A'));
  Layout(10, 10);
  EXPECT_EQ(view.totalRows(), 2);
  EXPECT_EQ(view.UpdateScrollBar(), (ScrollBar{0, 3, 10, 0}));
  // Narrower than the row header: no cells, maximum 1.
  view.LayoutForCapture(options, 80, 430);
  EXPECT_EQ(view.layout().cellsPerRow, 0);
  EXPECT_EQ(view.UpdateScrollBar().maximum, 1);
}

// Request, thumb value sent with it, top record before, and expected top after; tops are record
// indexes, ten records per row.
struct ScrollCase {
  ScrollRequest request;
  int64_t thumb;
  int32_t startTop;
  int32_t newTop;
};

class ScrollRequests : public DataViewTest, public ::testing::WithParamInterface<ScrollCase> {};

// 100 records, ten per row, three rows per screen. The start top is reached through the thumb at
// row startTop/10. searchStart must follow every move of the top.
TEST_P(ScrollRequests, MoveTheTop) {
  const ScrollCase& c = GetParam();
  builder.Many(100, Code(1, 'A'));
  Layout(10, 3);
  if (c.startTop > 0) view.Scroll(ScrollRequest::kThumb, c.startTop / 10);
  Draw();
  view.Scroll(c.request, c.thumb);
  EXPECT_EQ(view.topIndex(), c.newTop);
  EXPECT_EQ(view.searchStart(), c.newTop);
}

// PageUp moves three rows, so 50 becomes 20 and 10 clamps at 0. Thumb 40 lies past the maximum row
// 8, so the top stays at 20.
INSTANTIATE_TEST_SUITE_P(Requests, ScrollRequests,
                         ::testing::Values(ScrollCase{ScrollRequest::kLineDown, 0, 0, 10},
                                           ScrollCase{ScrollRequest::kLineUp, 0, 50, 40},
                                           ScrollCase{ScrollRequest::kLineUp, 0, 0, 0},
                                           ScrollCase{ScrollRequest::kPageDown, 0, 0, 30},
                                           ScrollCase{ScrollRequest::kPageUp, 0, 50, 20},
                                           ScrollCase{ScrollRequest::kPageUp, 0, 10, 0},
                                           ScrollCase{ScrollRequest::kThumb, 7, 0, 70},
                                           ScrollCase{ScrollRequest::kThumb, 40, 20, 20},
                                           ScrollCase{ScrollRequest::kTop, 0, 60, 0},
                                           // maximum 11 - page 3 = row 8
                                           ScrollCase{ScrollRequest::kBottom, 0, 0, 80},
                                           // the last record is already drawn: nothing moves down
                                           ScrollCase{ScrollRequest::kLineDown, 0, 80, 80},
                                           ScrollCase{ScrollRequest::kPageDown, 0, 80, 80}));

// A finished click selection does not survive a line scroll.
TEST_F(DataViewTest, ScrollClearsTheSelection) {
  builder.Many(100, Code(1, 'A'));
  Layout(10, 3);
  Draw();
  ASSERT_TRUE(view.MouseDown(X(0), Y(0)));
  view.MouseUp();
  EXPECT_TRUE(view.selection().Active());
  view.Scroll(ScrollRequest::kLineDown);
  EXPECT_FALSE(view.selection().Active());
}

// Cells are numbered from the top-left visible cell, ten per row, so column 9 of row 2 is 2*10+9 =
// 29. The exact left edge, the exact top edge, the pixel after the last cell and the last pixel
// row of the screen all miss and return -1.
TEST_F(DataViewTest, CellAtHitTestsTheCellArea) {
  builder.Many(100, Code(1, 'A'));
  Layout(10, 3);
  EXPECT_EQ(view.CellAt(X(0), Y(0)), 0);
  EXPECT_EQ(view.CellAt(X(9), Y(2)), 29);
  EXPECT_EQ(view.CellAt(96, Y(0)), -1);            // on the left edge
  EXPECT_EQ(view.CellAt(96 + 10 * 23, Y(0)), -1);  // right of the last cell
  EXPECT_EQ(view.CellAt(X(0), 0), -1);             // on the top edge
  EXPECT_EQ(view.CellAt(X(0), 3 * 43 - 1), -1);    // rounds into the row below the screen
}

// Records are SD a, SD b, RD c, RD d, SD e, SD f. Pressing on b starts an SD selection. Moving
// onto RD cell 3 is refused and leaves the end at 1. Moving to e and then to a stretches the span
// both ways. Moving back inside changes nothing. Copy then skips the RD cells and takes a, b and
// e, and it ends the selection.
TEST_F(DataViewTest, DragGrowsOnlyOverCellsOfItsDirection) {
  builder.Sd('a').Sd('b').Rd('c').Rd('d').Sd('e').Sd('f');
  Layout(10, 3);
  Draw();
  ASSERT_TRUE(view.MouseDown(X(1), Y(0)));
  EXPECT_EQ(view.selection().state, kSelectionSd);
  EXPECT_FALSE(view.MouseMove(X(3), Y(0)));  // RD cell
  EXPECT_EQ(view.selection().endCell, 1);
  EXPECT_TRUE(view.MouseMove(X(4), Y(0)));
  EXPECT_TRUE(view.MouseMove(X(0), Y(0)));
  EXPECT_FALSE(view.MouseMove(X(2), Y(0)));  // inside: the selection only grows
  view.MouseUp();
  const DataSelection& sel = view.selection();
  EXPECT_EQ(sel.startCell, 0);
  EXPECT_EQ(sel.endCell, 4);
  EXPECT_EQ(sel.endIndex, 4);
  // Copy puts the SD bytes only.
  const CopyResult r = view.Copy(clip);
  EXPECT_EQ(r.count, 3);
  EXPECT_FALSE(r.truncated);
  EXPECT_EQ(clip[0], (settings::DataCell{1, 'a'}));
  EXPECT_EQ(clip[2], (settings::DataCell{1, 'e'}));
  EXPECT_FALSE(view.selection().Active());
}

// Cell 1 is an SD error, not a data cell, so clicking it drops the selection made on cell 0 and
// leaves nothing to copy. x = 10 lies in the row header, so MouseDown refuses it.
TEST_F(DataViewTest, ClickOnANonDataCellClearsTheSelection) {
  builder.Sd('a').SdError(0).Rd('b');
  Layout(10, 3);
  Draw();
  ASSERT_TRUE(view.MouseDown(X(0), Y(0)));
  view.MouseUp();
  ASSERT_TRUE(view.MouseDown(X(1), Y(0)));
  view.MouseUp();
  EXPECT_FALSE(view.selection().Active());
  EXPECT_FALSE(view.CanCopy());
  // A click outside the cells is ignored.
  EXPECT_FALSE(view.MouseDown(10, Y(0)));
}

// The run of twelve SD cells takes indices 1 to 12 and crosses from row 0 into row 1. A double
// click anywhere in it selects the whole run. The RD cell at 13 selects only itself.
TEST_F(DataViewTest, DoubleClickSelectsTheRunAcrossRows) {
  builder.Rd('x').Many(12, Code(1, 'a')).Rd('y');
  Layout(10, 3);
  Draw();
  ASSERT_TRUE(view.DoubleClick(X(3), Y(0)));
  EXPECT_EQ(view.selection().startCell, 1);
  EXPECT_EQ(view.selection().endCell, 12);
  EXPECT_EQ(view.selection().state, kSelectionSd);
  ASSERT_TRUE(view.DoubleClick(X(3), Y(1)));  // the RD cell after the run
  EXPECT_EQ(view.selection().startCell, 13);
  EXPECT_EQ(view.selection().endCell, 13);
}

// 300 SD cells at 20 per row. The drag ends at row 14, column 19, which is index 14*20+19 = 299.
// Copy keeps the first 256 cells and flags truncated. clip[255] holds byte 255 because bytes are i
// & 0xFF.
TEST_F(DataViewTest, CopyOfMoreThan256CellsKeepsTheFirst256) {
  for (int i = 0; i < 300; ++i) builder.Sd(static_cast<uint32_t>(i & 0xFF));
  Layout(20, 20);
  Draw();
  ASSERT_TRUE(view.MouseDown(96 + 11, Y(0)));
  ASSERT_TRUE(view.MouseMove(96 + 19 * 23 + 11, 14 * 43 + 10));
  view.MouseUp();
  ASSERT_EQ(view.selection().endIndex, 299);
  const CopyResult r = view.Copy(clip);
  EXPECT_EQ(r.count, 256);
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(clip[255], (settings::DataCell{1, 255}));
}

// Index of the hit record, and the top index expected after ShowHit.
struct HitCase {
  int32_t hit;
  int32_t newTop;
};

class SearchScroll : public DataViewTest, public ::testing::WithParamInterface<HitCase> {};

// 1000 records, ten per row and ten rows per screen, so each screen shows 100 records; the
// highlight must carry the hit kind given.
TEST_P(SearchScroll, BringsTheHitIntoView) {
  builder.Many(1000, Code(1, 'A'));
  Layout(10, 10);
  Draw();
  view.ShowHit(GetParam().hit, GetParam().hit, kHitSd);
  EXPECT_EQ(view.topIndex(), GetParam().newTop);
  EXPECT_EQ(view.Highlight().kind, kHitSd);
}

// A hit already on screen leaves the top at 0. Otherwise the top moves to the start of the hit's
// row, 500 for 505, but no later than the last full screen: row 90, record 900.
INSTANTIATE_TEST_SUITE_P(Hits, SearchScroll,
                         ::testing::Values(HitCase{50, 0},       // already drawn
                                           HitCase{505, 500},    // row start of the hit
                                           HitCase{995, 900}));  // the last screen

// In frame mode the top goes to the first record of the row that holds the hit, 300, not to the
// hit 301 itself.
TEST_F(DataViewTest, FrameModeSearchScrollsToTheHitsRow) {
  options.displayMode = kFrameMode;
  for (int i = 0; i < 200; ++i) builder.Sd('a').Sd('b').Rd('c');
  view.LayoutForCapture(options, 1920, 5 * 22);
  Draw();
  view.ShowHit(301, 301, kHitSd);  // record 301 lies in row 200, which starts at 300
  EXPECT_EQ(view.topIndex(), 300);
}

// Asking for line display is not enough: with lineCorrelation 0 the view turns it off and keeps
// 43-pixel rows. With lineCorrelation 1 it stays on, and each row grows to 44 plus 12 pixels for
// each of ten chart rows.
TEST_F(DataViewTest, ControlLineDisplayNeedsLineMonitoring) {
  builder.Sd('a');
  options.lineDisplay = true;
  options.displayLines = 0x00555550;
  info.settings.lineAvailability = 0x00555555;
  Layout(10, 3);
  EXPECT_FALSE(view.options().lineDisplay);
  EXPECT_EQ(view.layout().rowHeight, 43);
  info.settings.lineCorrelation = 1;
  view.LayoutForCapture(options, 96 + 230, 400);
  EXPECT_TRUE(view.options().lineDisplay);
  EXPECT_EQ(view.layout().rowHeight, 44 + 12 * 10);
}

// Hexadecimal cells are one glyph wide like character cells: the option picks
// the glyphs, never the geometry, so both modes lay out and place every cell
// alike, in continuous and in frame rows with idle and stamp columns.
TEST_F(DataViewTest, HexCellsKeepTheCharacterLayout) {
  // Stamp and idle columns are switched on so that both modes also lay out these extra columns.
  info.settings.idleDisplay = 1;
  info.settings.timeStampDisplay = 1;
  builder.Stamp1(0x24, 1, 0x31, 0x23, 0x59, 0x59).Idle(1234, 1);
  for (int i = 0; i < 40; ++i) builder.Sd('A' + i % 26).Rd(0xB1).SdError(1);
  // For each mode, lays out and draws twice, hex off then on. Cell operations, layouts and row
  // counts are stored at index hex, which makes the two passes directly comparable.
  for (int mode : {kContinuousMode, kFrameMode}) {
    SCOPED_TRACE(mode);
    options.displayMode = mode;
    std::vector<DrawOp> drawn[2];
    ViewLayout layouts[2];
    int64_t rows[2] = {};
    for (bool hex : {false, true}) {
      options.hexView = hex;
      view.LayoutForCapture(options, 800, 600);
      RecordingSurface s;
      view.Draw(s);
      for (const DrawOp& op : s.ops)
        if (op.type == DrawOp::Type::kCell) drawn[hex].push_back(op);
      layouts[hex] = view.layout();
      rows[hex] = view.totalRows();
    }
    EXPECT_EQ(layouts[1].cellWidth, 23);
    EXPECT_EQ(layouts[1].cellWidth, layouts[0].cellWidth);
    EXPECT_EQ(layouts[1].dataX, layouts[0].dataX);
    EXPECT_EQ(layouts[1].cellsPerRow, layouts[0].cellsPerRow);
    EXPECT_EQ(layouts[1].rowsPerScreen, layouts[0].rowsPerScreen);
    EXPECT_EQ(rows[1], rows[0]);
    ASSERT_EQ(drawn[1].size(), drawn[0].size());
    int differing = 0;
    for (size_t k = 0; k < drawn[0].size(); ++k) {
      EXPECT_EQ(drawn[1][k].x, drawn[0][k].x) << k;
      EXPECT_EQ(drawn[1][k].y, drawn[0][k].y) << k;
      differing += drawn[1][k].code != drawn[0][k].code;
    }
    // Guards against the hex option being ignored: equal positions alone would also pass if
    // nothing changed.
    EXPECT_GT(differing, 0) << "the option changes the data glyphs";
  }
}

}  // namespace
}  // namespace lmr::view
