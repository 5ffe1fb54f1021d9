// Row rendering through the recording surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

#include "ViewFixture.h"
#include "capture/ByteTables.h"
#include "view/CellGlyph.h"
#include "view/DataView.h"
#include "view/RecordingSurface.h"
#include "view/Renderer.h"

namespace lmr::view {
namespace {

using namespace test;
using capture::CellCode;

constexpr int kWidth10 = 96 + 10 * 23;  // ten cells per row
constexpr int kHeight10 = 10 * 43;      // ten continuous rows

class RendererTest : public ::testing::Test {
 protected:
  RendererTest() : builder(info), view(info, &lineState) {}

  void Layout(int width = kWidth10, int height = kHeight10) {
    view.LayoutForCapture(options, width, height);
  }
  RecordingSurface Draw() {
    RecordingSurface s;
    view.Draw(s);
    return s;
  }
  std::string Glyph(const RecordingSurface& s, int column, int row, int line = 1) {
    return s.GlyphAt(view.layout(), column, row, line);
  }
  std::vector<std::string> Glyphs(const RecordingSurface& s, int from, int to, int row, int line) {
    std::vector<std::string> out;
    for (int c = from; c <= to; ++c) out.push_back(Glyph(s, c, row, line));
    return out;
  }
  // The cell drawn at x (absolute) on the data line of frame row `row`.
  std::string FrameGlyphAtX(const RecordingSurface& s, int x, int row) {
    auto op = s.CellAtPoint(x, row * view.layout().rowHeight);
    return op ? CellGlyph(op->code).text : std::string();
  }

  CaptureInfo info;
  CaptureBuilder builder;
  capture::LineState lineState;
  DataView view;
  ViewOptions options;
};

using Strings = std::vector<std::string>;

// ---- continuous mode ----

struct IdleCase {
  uint32_t value;
  uint32_t unit;
  Strings digits;
};

class IdleCells : public RendererTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleCells, ShowSecondsWithTheUnitsDecimals) {
  builder.Idle(GetParam().value, GetParam().unit);
  Layout();
  const RecordingSurface s = Draw();
  EXPECT_EQ(Glyphs(s, 0, 2, 0, 2), GetParam().digits);
  EXPECT_EQ(Glyphs(s, 0, 2, 0, 1), (Strings{"ID", "LE", "s "}));
}

INSTANTIATE_TEST_SUITE_P(Units, IdleCells,
                         ::testing::Values(IdleCase{12345, 1, {"12", ".3", "45"}},
                                           IdleCase{12345, 2, {"12", "3.", "45"}},
                                           IdleCase{1234, 3, {"01", "23", ".4"}},
                                           IdleCase{54321, 4, {"5.", "43", "21"}},
                                           // 123 s does not fit two digits.
                                           IdleCase{123456, 1, {"##", ".4", "56"}}));

TEST_F(RendererTest, IdleLabelsOfDataAndIdleKind) {
  info.settings.idleDisplayKind = 1;
  builder.Idle(500, 1);
  Layout();
  EXPECT_EQ(Glyphs(Draw(), 0, 2, 0, 1), (Strings{"D+", "ID", "LE"}));
}

TEST_F(RendererTest, IdleContinuationWithoutHeadShowsSpaces) {
  builder.Idle(12345, 1);
  info.first = 1;  // the head fell out of the store
  Layout();
  const RecordingSurface s = Draw();
  EXPECT_EQ(s.CodeAt(view.layout(), 0, 0, 1), capture::kCellOrphanIdle);
  EXPECT_EQ(s.CodeAt(view.layout(), 0, 0, 2), capture::kCellOrphanIdle);
}

TEST_F(RendererTest, StampFormat1ReadsAsDateOverTime) {
  builder.Stamp1(0x24, 0x01, 0x31, 0x23, 0x59, 0x58);
  Layout();
  const RecordingSurface s = Draw();
  EXPECT_EQ(Glyphs(s, 0, 3, 0, 1), (Strings{"24", "/0", "1/", "31"}));
  EXPECT_EQ(Glyphs(s, 0, 3, 0, 2), (Strings{"23", ":5", "9:", "58"}));
  auto op = s.CellAt(view.layout(), 1, 0, 1);
  ASSERT_TRUE(op);
  EXPECT_EQ(op->back, colors::kStampBack);
}

struct ErrorCase {
  bool sd;
  uint32_t code;
  uint16_t line1;
  uint16_t line2;
};

class ErrorCells : public RendererTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorCells, MarkTheirLines) {
  const ErrorCase& c = GetParam();
  if (c.sd)
    builder.SdError(c.code);
  else
    builder.RdError(c.code);
  Layout();
  const RecordingSurface s = Draw();
  EXPECT_EQ(s.CodeAt(view.layout(), 0, 0, 1), c.line1);
  EXPECT_EQ(s.CodeAt(view.layout(), 0, 0, 2), c.line2);
}

INSTANTIATE_TEST_SUITE_P(Codes, ErrorCells,
                         ::testing::Values(ErrorCase{true, 0, 0x8EA0, capture::kCellBlank},
                                           ErrorCase{true, 4, 0x8EA4, 0x8EA4},
                                           ErrorCase{false, 3, capture::kCellBlank, 0x8EA3},
                                           ErrorCase{false, 4, 0x8EA4, 0x8EA4},
                                           // No name: an error cell without a mark.
                                           ErrorCase{true, 9, capture::kCellBlank,
                                                     capture::kCellBlank}));

TEST_F(RendererTest, ContinuousRowsCarryHeadersAndFillTheCellMap) {
  builder.Many(12, Code(1, 'A')).Rd('B');
  Layout();
  const RecordingSurface s = Draw();
  const Strings texts = s.Texts();
  for (const char* t : {"00000001", "00000002", "00000011"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;
  EXPECT_EQ(Glyph(s, 2, 1, 2), " B");
  EXPECT_EQ(s.CodeAt(view.layout(), 2, 1, 1), capture::kCellBlank);
  EXPECT_EQ(view.cellMap()[0].index, 0);
  EXPECT_EQ(view.cellMap()[0].kind, 16);
  EXPECT_EQ(view.cellMap()[12].index, 12);
  EXPECT_EQ(view.cellMap()[12].kind, 32);
  EXPECT_EQ(view.cellMap()[13].index, -1);
  EXPECT_EQ(view.lastVisibleIndex(), 12);
  // The rest of the screen is blanked, also the header places.
  EXPECT_EQ(s.CodeAt(view.layout(), 9, 9, 2), capture::kCellBlank);
}

TEST_F(RendererTest, HexViewDrawsHexCells) {
  builder.Sd('A');
  options.hexView = true;
  Layout();
  EXPECT_EQ(Draw().CodeAt(view.layout(), 0, 0, 1), CellCode(2, 'A'));
}

TEST_F(RendererTest, EmptyStoreDrawsGridAndLabelsOnly) {
  Layout();
  const RecordingSurface s = Draw();
  EXPECT_FALSE(s.ops.empty());
  EXPECT_TRUE(std::none_of(s.ops.begin(), s.ops.end(),
                           [](const DrawOp& op) { return op.type == DrawOp::Type::kCell; }));
}

TEST_F(RendererTest, SyncCaptureShowsAnEmptyView) {
  info.settings.protocol = settings::kSync;
  builder.Sd('A');
  Layout();
  EXPECT_TRUE(Draw().ops.empty());
  EXPECT_EQ(view.renderer(), nullptr);
}

TEST_F(RendererTest, DataCellsCopyLineStatesOfMonitoredCaptures) {
  info.settings.model = settings::kModel10A;
  info.settings.lineCorrelation = 1;
  builder.Sd('A', 0b111001);  // RS on, ER off, CS no reading
  Layout();
  Draw();
  EXPECT_EQ(lineState[capture::kLineStateRs], capture::kLineOn);
  EXPECT_EQ(lineState[capture::kLineStateEr], capture::kLineOff);
  EXPECT_EQ(lineState[capture::kLineStateCs], capture::kLineUnknown);
}

TEST_F(RendererTest, SelectionHighlightsOnlyItsDirection) {
  builder.Sd('A').Sd('B').Rd('C').Sd('D');
  Layout();
  Draw();
  ASSERT_TRUE(view.MouseDown(96 + 5, 5));
  EXPECT_TRUE(view.MouseMove(96 + 3 * 23 + 5, 5));
  view.MouseUp();
  const RecordingSurface s = Draw();
  for (int c : {0, 1, 3}) EXPECT_EQ(s.CellAt(view.layout(), c, 0, 1)->back, colors::kHighlightBack);
  EXPECT_EQ(s.CellAt(view.layout(), 2, 0, 2)->back, colors::kRdBack);
}

TEST_F(RendererTest, WrappedRingDrawsAcrossItsEnd) {
  WrappedStore(info, {Code(1, 'A'), Code(1, 'B'), Code(2, 'C'), Code(1, 'D')}, 2);
  Layout();
  RecordingSurface s = Draw();
  EXPECT_EQ(Glyphs(s, 0, 3, 0, 1), (Strings{" A", " B", "  ", " D"}));
  EXPECT_EQ(view.cellMap()[2].index, 0);
  // A search hit that spans the ring's end is highlighted as a whole.
  view.ShowHit(capture::kCaptureCapacity - 1, 0, kHitSd);
  s = Draw();
  EXPECT_EQ(s.CellAt(view.layout(), 1, 0, 1)->back, colors::kHighlightBack);
  EXPECT_EQ(s.CellAt(view.layout(), 3, 0, 1)->back, colors::kSdBack);
}

// A printed page: the printer layout with its y going up the page, the large
// cell font and the row headers at x = 100.
TEST_F(RendererTest, PrintedPageUsesThePrinterGeometry) {
  builder.Sd('A').Rd('B');
  Layout();
  ViewState page = view.state();
  LayoutParams p;
  p.forPrinter = true;
  p.width = 3200;
  p.height = 4000;
  page.layout = ComputeLayout(p);
  page.cellMap = nullptr;
  DrawRowsArgs args;
  args.printer = true;
  args.start = 0;
  args.maxCount = page.layout.cellsFirstPage;
  RecordingSurface s;
  view.renderer()->DrawRows(page, s, args);
  auto sd = s.CellAtPoint(311, -300);
  auto rd = s.CellAtPoint(311 + 44, -344);
  ASSERT_TRUE(sd && rd);
  EXPECT_EQ(sd->code, CellCode(0, 'A'));
  EXPECT_EQ(sd->height, 38);
  EXPECT_EQ(rd->code, CellCode(0, 'B'));
  bool header = false;
  for (const DrawOp& op : s.ops)
    header |= op.type == DrawOp::Type::kText && op.text == "00000001" && op.x == 100 &&
              op.y == -304 && op.height == 30;
  EXPECT_TRUE(header);
}

// ---- protocols ----

TEST_F(RendererTest, SpiCellCarriesBothDirections) {
  UseProtocol(info, settings::kSpi);
  builder.Sd('A', 'B' << 8);
  Layout();
  const RecordingSurface s = Draw();
  auto sd = s.CellAt(view.layout(), 0, 0, 1);
  auto rd = s.CellAt(view.layout(), 0, 0, 2);
  ASSERT_TRUE(sd && rd);
  EXPECT_EQ(sd->code, CellCode(0, 'A'));
  EXPECT_EQ(sd->back, colors::kSdBack);
  EXPECT_EQ(rd->code, CellCode(0, 'B'));
  EXPECT_EQ(rd->back, colors::kRdBack);
}

TEST_F(RendererTest, I2cConditionsDrawTheirMarks) {
  UseProtocol(info, settings::kI2c);
  builder.Condition(1).Sd('A').Condition(2);
  Layout();
  const RecordingSurface s = Draw();
  EXPECT_EQ(s.CodeAt(view.layout(), 0, 0, 1), capture::kCellI2cStart);
  EXPECT_EQ(s.CodeAt(view.layout(), 2, 0, 1), capture::kCellI2cOther);
  EXPECT_EQ(s.CellAt(view.layout(), 0, 0, 1)->back, colors::kGreyBack);
  EXPECT_EQ(s.CellAt(view.layout(), 0, 0, 1)->fore, colors::kGreyText);
  EXPECT_EQ(s.CodeAt(view.layout(), 1, 0, 2), capture::kCellBlank);
  // The second line label is four spaces on the SD colour.
  bool found = false;
  for (const DrawOp& op : s.ops)
    found |= op.type == DrawOp::Type::kText && op.text == "    " && op.back == colors::kSdBack;
  EXPECT_TRUE(found);
}

struct ModbusCase {
  uint32_t frameCode;
  bool hit;
  Rgb back;
};

class ModbusColors : public RendererTest, public ::testing::WithParamInterface<ModbusCase> {};

TEST_P(ModbusColors, FollowTheFrameCode) {
  UseProtocol(info, settings::kModbus);
  builder.Modbus(true, 'A', GetParam().frameCode);
  Layout();
  if (GetParam().hit) view.ShowHit(0, 0, kHitSd);
  EXPECT_EQ(Draw().CellAt(view.layout(), 0, 0, 1)->back, GetParam().back);
}

INSTANTIATE_TEST_SUITE_P(Codes, ModbusColors,
                         ::testing::Values(ModbusCase{0, false, colors::kSdBack},
                                           ModbusCase{1, false, colors::kGreyBack},
                                           ModbusCase{4, false, colors::kGreyBack},
                                           ModbusCase{5, false, colors::kModbusMarkBack},
                                           ModbusCase{5, true, colors::kModbusMarkBack},
                                           ModbusCase{0, true, colors::kHighlightBack}));

TEST_F(RendererTest, ModbusRedrawsTheLastFourCellsOfADirection) {
  UseProtocol(info, settings::kModbus);
  for (int i = 0; i < 6; ++i) builder.Modbus(true, 'a' + i, 0);
  builder.Modbus(false, 'z', 0);
  Layout();
  Draw();
  // The decoder learns the frame ends later and marks them in the records.
  info.ring[5].code |= 5u << 25;
  info.ring[6].code |= 1u << 25;
  std::array<int32_t, 2> sd{5, 0};
  std::array<int32_t, 2> rd{6, -1};
  RecordingSurface s;
  view.renderer()->RedrawModbusCells(view.state(), s, sd, rd);
  EXPECT_EQ(sd, (std::array<int32_t, 2>{-1, 0}));  // record 0 is no longer remembered
  EXPECT_EQ(rd, (std::array<int32_t, 2>{-1, -1}));
  ASSERT_EQ(s.ops.size(), 2u);
  EXPECT_EQ(s.CellAt(view.layout(), 5, 0, 1)->back, colors::kModbusMarkBack);
  EXPECT_EQ(s.CellAt(view.layout(), 6, 0, 2)->back, colors::kGreyBack);
}

// ---- frame mode ----

class FrameRendererTest : public RendererTest {
 protected:
  FrameRendererTest() {
    options.displayMode = kFrameMode;
    info.settings.idleDisplay = 1;
    info.settings.timeStampDisplay = 1;
    info.settings.lineTable[0].name = "RXD";
    info.settings.lineTable[1].name = "TXD";
  }
  int Count(const RecordingSurface& s, const std::string& text) {
    Strings t = s.Texts();
    return static_cast<int>(std::count(t.begin(), t.end(), text));
  }
};

TEST_F(FrameRendererTest, IdleThenStampRowHasOneHeaderAndFilledColumns) {
  builder.Idle(12345, 1).Stamp1(0x24, 0x01, 0x31, 0x23, 0x59, 0x58).Sd('A').Sd('B').Rd('C');
  Layout(1920, 1080);
  const RecordingSurface s = Draw();
  const ViewLayout& l = view.layout();
  EXPECT_EQ(Count(s, "00000001"), 1);
  EXPECT_EQ(Count(s, "00000002"), 1);
  Strings idle, stamp;
  for (int t = 0; t < 3; ++t) idle.push_back(FrameGlyphAtX(s, l.idleX + t * 23, 0));
  for (int p = 0; p < 9; ++p) stamp.push_back(FrameGlyphAtX(s, l.stampX + p * 23, 0));
  EXPECT_EQ(idle, (Strings{"12", ".3", "45"}));
  EXPECT_EQ(stamp, (Strings{"24", "/0", "1/", "31", "  ", "23", ":5", "9:", "58"}));
  EXPECT_EQ(Glyphs(s, 0, 1, 0, 1), (Strings{" A", " B"}));
  EXPECT_EQ(Glyph(s, 0, 1), " C");
  // The RD row began with data: its idle and stamp columns are blanked.
  EXPECT_EQ(s.CellAtPoint(l.idleX, l.rowHeight)->code, capture::kCellBlank);
  EXPECT_EQ(s.CellAtPoint(l.stampX + 8 * 23, l.rowHeight)->code, capture::kCellBlank);
  // Each row carries the label of its direction.
  auto label = [&](int row) {
    std::string text;
    for (const DrawOp& op : s.ops)
      if (op.type == DrawOp::Type::kText && op.x == l.labelX && op.y == row * l.rowHeight)
        text = op.text;
    return text;
  };
  EXPECT_EQ(label(0), "TXD ");
  EXPECT_EQ(label(1), "RXD ");
  EXPECT_EQ(view.topIndex(), 0);
}

TEST_F(FrameRendererTest, RowsFollowTheFrameRuleAndScroll) {
  info.settings.idleDisplay = 0;
  info.settings.timeStampDisplay = 0;
  for (int i = 0; i < 30; ++i) builder.Sd('a').Sd('b').Rd('c');
  Layout(1920, 5 * 22);
  EXPECT_EQ(view.totalRows(), 60);
  RecordingSurface s = Draw();
  EXPECT_EQ(view.lastVisibleIndex(), 7);  // five rows: ab c ab c ab
  EXPECT_EQ(Glyphs(s, 0, 2, 4, 1), (Strings{" a", " b", "  "}));
  ASSERT_TRUE(view.Scroll(ScrollRequest::kLineDown));
  EXPECT_EQ(view.topIndex(), 2);
  s = Draw();
  EXPECT_EQ(Glyph(s, 0, 0), " c");
  EXPECT_EQ(Count(s, "00000002"), 1);
}

// ---- live drawing ----

class LiveTest : public RendererTest {
 protected:
  void SetUp() override { view.SetMeasuring(true); }
  CellPos DrawLive(RecordingSurface& s, int32_t from, int count, CellPos pos) {
    DrawRowsArgs args;
    args.start = from;
    args.maxCount = count;
    args.live = true;
    args.startPos = pos;
    return view.renderer()->DrawRows(view.state(), s, args);
  }
};

TEST_F(LiveTest, ContinuousDrawingWrapsToRowZeroWhichIsBlankedFirst) {
  for (int i = 0; i < 8; ++i) builder.Sd('a' + i);
  Layout(96 + 3 * 23, 2 * 43);  // 3 x 2 cells
  RecordingSurface s;
  CellPos pos = DrawLive(s, 0, 4, {});
  EXPECT_EQ(pos, (CellPos{1, 1}));
  pos = DrawLive(s, 4, 4, pos);
  EXPECT_EQ(pos, (CellPos{2, 0}));
  EXPECT_EQ(view.topIndex(), 6);
  EXPECT_EQ(Glyphs(s, 0, 2, 0, 1), (Strings{" g", " h", "  "}));
  EXPECT_EQ(Glyphs(s, 0, 2, 1, 1), (Strings{" d", " e", " f"}));
  // Row 0 was blanked before record 6 went into it.
  const ViewLayout& l = view.layout();
  auto firstBlank = std::find_if(s.ops.begin(), s.ops.end(), [&](const DrawOp& op) {
    return op.type == DrawOp::Type::kCell && op.x == l.dataX && op.y == 0 &&
           op.code == capture::kCellBlank;
  });
  auto recordSix = std::find_if(s.ops.begin(), s.ops.end(), [&](const DrawOp& op) {
    return op.type == DrawOp::Type::kCell && op.code == CellCode(0, 'g');
  });
  EXPECT_LT(firstBlank - s.ops.begin(), recordSix - s.ops.begin());
}

struct RepaintCase {
  int records;
  CellPos livePos;
  Strings row0;
  Strings row1;
};

class RepaintLive : public LiveTest, public ::testing::WithParamInterface<RepaintCase> {};

TEST_P(RepaintLive, RedrawsTheNewestScreen) {
  const RepaintCase& c = GetParam();
  for (int i = 0; i < c.records; ++i) builder.Sd('A' + i);
  Layout(96 + 3 * 23, 2 * 43);
  RecordingSurface s;
  view.renderer()->RepaintLive(view.state(), s, c.records, c.livePos);
  EXPECT_EQ(Glyphs(s, 0, 2, 0, 1), c.row0);
  EXPECT_EQ(Glyphs(s, 0, 2, 1, 1), c.row1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepaintLive,
    ::testing::Values(
        // Fewer records than cells: all of them from the top-left cell.
        RepaintCase{4, {1, 1}, {" A", " B", " C"}, {" D", "  ", "  "}},
        // Rows that live drawing enters are blanked first.
        // The live position in the last row: the p newest records from the top.
        RepaintCase{25, {1, 1}, {" V", " W", " X"}, {" Y", "  ", "  "}},
        // The live position in row 0: the older records fill the rows below
        // and the drawing ends just before the live position.
        RepaintCase{25, {1, 0}, {" Y", "  ", "  "}, {" V", " W", " X"}}));

struct LiveIdleCase {
  int unit;
  uint32_t value;
  Strings digits;
};

class LiveIdle : public LiveTest, public ::testing::WithParamInterface<LiveIdleCase> {};

TEST_P(LiveIdle, ShowsTheCurrentIdleWhereTheNextRecordGoes) {
  info.settings.idleDisplay = GetParam().unit;
  builder.Sd('A').Sd('B');
  Layout();
  RecordingSurface s;
  view.renderer()->DrawLiveIdle(view.state(), s, 2, GetParam().value);
  EXPECT_EQ(Glyphs(s, 2, 4, 0, 2), GetParam().digits);
  EXPECT_EQ(Glyphs(s, 2, 4, 0, 1), (Strings{"ID", "LE", "s "}));
  EXPECT_EQ(s.CodeAt(view.layout(), 5, 0, 1), capture::kCellBlank);
}

INSTANTIATE_TEST_SUITE_P(Units, LiveIdle,
                         ::testing::Values(LiveIdleCase{1, 1234, {"12", ".3", "40"}},
                                           LiveIdleCase{1, 20000, {"99", ".9", "90"}},
                                           LiveIdleCase{2, 12345, {"12", "3.", "45"}},
                                           LiveIdleCase{3, 12345, {"01", "23", ".4"}},
                                           LiveIdleCase{4, 5000, {"9.", "99", "00"}}));

TEST_F(LiveTest, LiveIdleAtARowEndContinuesOnTheNextRowWithAHeader) {
  info.settings.idleDisplay = 1;
  builder.Many(9, Code(1, 'A'));
  Layout();
  RecordingSurface s;
  view.renderer()->DrawLiveIdle(view.state(), s, 9, 1234);
  EXPECT_EQ(Glyph(s, 9, 0, 2), "12");
  EXPECT_EQ(Glyphs(s, 0, 1, 1, 2), (Strings{".3", "40"}));
  const Strings texts = s.Texts();
  // The header numbers come from the next record's index, as DrawRows numbers it.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "0000001"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "0000010"), 1);
}

// ---- live drawing in frame mode ----

// A measurement in frame mode: the view is laid out while the store is still
// empty (as when measuring starts), then records arrive and are drawn in
// batches from where the previous batch ended.
class LiveFrameTest : public FrameRendererTest {
 protected:
  void SetUp() override {
    view.SetMeasuring(true);
    info.settings.frameCodes[0] = {true, '<'};
    info.settings.frameCodes[1] = {true, '>'};
  }
  // Rows of both directions with start and end codes, row-break flags, idle
  // items and a run longer than a row.
  void Measure(int groups) {
    for (int g = 0; g < groups; ++g) {
      builder.Sd('<');
      for (int k = 0; k < g % 5; ++k) builder.Sd('a' + k);
      builder.Sd('>');
      for (int k = 0; k <= g % 3; ++k) builder.Rd('0' + k, 0, k == 1);
      if (g % 4 == 3) builder.Idle(100 + g, 1);
      if (g % 9 == 8) builder.Many(130, Code(1, 'x'));
    }
  }
  // The records arrive `batch` at a time and each arrival is drawn from where
  // the previous drawing ended; returns all that was drawn.
  RecordingSurface DrawInBatches(int64_t batch) {
    RecordingSurface s;
    CellPos pos;
    const int32_t last = info.last;
    const int64_t n = StoredCount(info);
    for (int64_t from = 0; from < n; from += batch) {
      info.last = static_cast<int32_t>(std::min(from + batch, n) - 1);
      DrawRowsArgs args;
      args.live = true;
      args.start = static_cast<int32_t>(from);
      args.maxCount = info.last - from + 1;
      args.startPos = pos;
      pos = view.renderer()->DrawRows(view.state(), s, args);
    }
    info.last = last;
    livePos = pos;
    return s;
  }
  // Draws the newest `count` records as the next live batch.
  RecordingSurface DrawNewest(int count, CellPos pos) {
    DrawRowsArgs args;
    args.live = true;
    args.start = static_cast<int32_t>(StoredCount(info) - count);
    args.maxCount = count;
    args.startPos = pos;
    RecordingSurface s;
    livePos = view.renderer()->DrawRows(view.state(), s, args);
    return s;
  }
  CellPos livePos;
  // The row headers drawn, in order.
  static std::vector<int64_t> Headers(const RecordingSurface& s) {
    std::vector<int64_t> out;
    for (const DrawOp& op : s.ops)
      if (op.type == DrawOp::Type::kText && op.x == 4 && op.text.size() == 8 &&
          std::all_of(op.text.begin(), op.text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        out.push_back(std::stoll(op.text));
    return out;
  }
  int DataLines() const { return 1; }
  // The row count of the same records counted afresh.
  int64_t FreshRowCount() {
    RowIndex fresh;
    fresh.Reset(kFrameMode, RuleForCapture(info), FrameCodesOf(info), view.layout().cellsPerRow);
    return fresh.CountRows(info);
  }
};

class LiveFrameBatches : public LiveFrameTest, public ::testing::WithParamInterface<int64_t> {};

TEST_P(LiveFrameBatches, DrawTheSameScreenAsAFullRedraw) {
  Layout(1920, 1080);
  Measure(10);
  ASSERT_LT(FreshRowCount(), view.layout().rowsPerScreen);  // no lap of the screen
  const RecordingSurface live = DrawInBatches(GetParam());
  const std::vector<std::string> liveText = RenderText(live.ops, view.layout(), DataLines());

  // The same records drawn at once after the measurement, from the top.
  view.SetMeasuring(false);
  view.Resize(1920, 1080);
  const RecordingSurface full = Draw();
  const std::vector<std::string> fullText = RenderText(full.ops, view.layout(), DataLines());
  // The full redraw also blanks the rows below the last.
  for (size_t line = 0; line < std::max(liveText.size(), fullText.size()); ++line) {
    const std::string a = line < liveText.size() ? liveText[line] : "";
    const std::string b = line < fullText.size() ? fullText[line] : "";
    EXPECT_EQ(a, b) << "line " << line;
  }
  const std::vector<int64_t> headers = Headers(live);
  ASSERT_FALSE(headers.empty());
  EXPECT_EQ(headers.back(), FreshRowCount());
}

// One record at a time, a few records, a batch ending inside an idle item,
// and everything at once.
INSTANTIATE_TEST_SUITE_P(Sizes, LiveFrameBatches, ::testing::Values(1, 3, 17, 100000));

TEST_F(LiveFrameTest, BatchesThatLapTheScreenKeepTheRowNumbers) {
  Layout(1920, 5 * 22);  // five rows
  Measure(60);
  // Each batch holds more rows than the screen: only its newest screen is
  // drawn, but the rows before it are counted.
  const RecordingSurface s = DrawInBatches(97);
  // From the row after the live row round to the live row, the screen shows
  // the five newest rows in order.
  auto header = [&](int row) {
    int64_t shown = -1;
    for (const DrawOp& op : s.ops)
      if (op.type == DrawOp::Type::kText && op.x == 4 && op.y == row * view.layout().rowHeight + 4)
        shown = std::stoll(op.text);
    return shown;
  };
  std::vector<int64_t> shown;
  for (int k = 1; k <= 5; ++k) shown.push_back(header((livePos.row + k) % 5));
  const int64_t rows = FreshRowCount();
  EXPECT_EQ(shown, (std::vector<int64_t>{rows - 4, rows - 3, rows - 2, rows - 1, rows}));
  // A last small batch continues with the next row numbers: the capture ends
  // in an idle item, so the SD bytes stay on its row and the RD byte begins
  // the next.
  builder.Sd('<').Sd('>').Rd('z');
  EXPECT_EQ(Headers(DrawNewest(3, livePos)), (std::vector<int64_t>{FreshRowCount()}));
}

// MODBUS redraws the last four cells of a direction that a frame mark names,
// also where the rows of those cells were passed over by a batch that lapped
// the screen.
TEST_F(LiveFrameTest, ModbusRemembersTheCellsOfRowsALapPassedOver) {
  UseProtocol(info, settings::kModbus);
  info.settings.idleDisplay = 0;
  info.settings.timeStampDisplay = 0;
  Layout(1920, 5 * 22);
  // Three SD bytes on row 0, seven one-byte RD rows, then an SD and an RD row:
  // of the SD bytes only the last lies in the newest screen of rows.
  builder.Add(Code(1, 'a' | 0x100)).Add(Code(1, 'b')).Add(Code(1, 'c'));
  for (uint32_t k = 0; k < 7; ++k) builder.Add(Code(2, ('0' + k) | 0x100));
  builder.Add(Code(1, 'd' | 0x100)).Add(Code(2, 'z' | 0x100));
  DrawNewest(static_cast<int>(StoredCount(info)), {});
  std::array<int32_t, 2> sd{0, 10};
  std::array<int32_t, 2> rd{-1, -1};
  RecordingSurface s;
  view.renderer()->RedrawModbusCells(view.state(), s, sd, rd);
  EXPECT_EQ(sd, (std::array<int32_t, 2>{-1, -1}));
  // 'a' goes back to the first cell of row 0, where it was drawn.
  ASSERT_EQ(s.ops.size(), 2u);
  EXPECT_EQ(s.ops[0].x, view.layout().dataX);
  EXPECT_EQ(s.ops[0].y, 0);
  EXPECT_EQ(s.ops[0].code, CellCode(0, 'a'));
}

TEST_F(LiveFrameTest, ContinuingBatchesDoNotWalkTheMeasuredRecords) {
  Layout(1920, 1080);
  Measure(300);
  const int64_t before = view.rows().recordsWalked();
  const RecordingSurface s = DrawInBatches(50);
  EXPECT_EQ(view.rows().recordsWalked(), before);
  EXPECT_EQ(Headers(s).back(), FreshRowCount());

  // A batch that does not continue the last one (the screen was repainted in
  // between) looks its row up once in the row index.
  RecordingSurface repaint;
  const int32_t n = static_cast<int32_t>(StoredCount(info));
  const CellPos pos = view.renderer()->RepaintLive(view.state(), repaint, n, livePos);
  // The capture ends in an idle item: the SD bytes stay on its row, the RD
  // byte begins the last row.
  builder.Sd('<').Sd('q').Rd('r');
  const std::vector<int64_t> headers = Headers(DrawNewest(3, pos));
  EXPECT_GT(view.rows().recordsWalked(), before);
  EXPECT_EQ(headers, (std::vector<int64_t>{FreshRowCount()}));
}

// ---- live frame batches that lap the screen ----

// The screen that a sequence of draws leaves: the last cell or text drawn at
// each place, with its colours. Cells have one size, and the texts drawn at
// one place must have one length (row numbers, labels), so each draw covers
// what the one before it at that place drew, as it does on screen.
using Picture = std::map<std::tuple<int, int, int>, std::string>;

Picture PictureOf(const RecordingSurface& s) {
  Picture p;
  std::map<std::pair<int, int>, size_t> textLength;
  for (const DrawOp& op : s.ops) {
    if (op.type == DrawOp::Type::kText) {
      auto [it, added] = textLength.emplace(std::pair{op.x, op.y}, op.text.size());
      if (!added && it->second != op.text.size())
        ADD_FAILURE() << "texts of two lengths at (" << op.x << ", " << op.y << ")";
    }
    char colours[64];
    std::snprintf(colours, sizeof colours, " %02x%02x%02x/%02x%02x%02x h%d", op.fore.r, op.fore.g,
                  op.fore.b, op.back.r, op.back.g, op.back.b, op.height);
    const std::string what = op.type == DrawOp::Type::kCell
                                 ? CellGlyph(op.code).text + "#" + std::to_string(op.code)
                                 : op.text;
    p[{static_cast<int>(op.type), op.x, op.y}] = what + colours;
  }
  return p;
}

// The places where two pictures differ (at most a few, for the message).
std::string Differences(const Picture& a, const Picture& b) {
  std::string out;
  int n = 0;
  auto note = [&](const std::tuple<int, int, int>& at, const std::string& x, const std::string& y) {
    if (++n > 6) return;
    out += "\n  at (" + std::to_string(std::get<1>(at)) + ", " + std::to_string(std::get<2>(at)) +
           "): [" + x + "] vs [" + y + "]";
  };
  for (const auto& [at, v] : a) {
    auto it = b.find(at);
    if (it == b.end())
      note(at, v, "nothing");
    else if (it->second != v)
      note(at, v, it->second);
  }
  for (const auto& [at, v] : b)
    if (!a.count(at)) note(at, "nothing", v);
  return n == 0 ? std::string() : std::to_string(n) + " differences" + out;
}

struct LapCase {
  const char* name;
  int32_t protocol;
  bool idle;
  bool stamp;
  // Rows the first batch enters, and the second, in screens (R) and rows.
  int firstScreens;
  int firstRows;
  int secondScreens;
  int secondRows;
};

std::ostream& operator<<(std::ostream& os, const LapCase& c) { return os << c.name; }

// What one live drawing leaves besides the screen.
struct LiveEnd {
  Picture picture;
  CellPos pos;
  int32_t topIndex = -1;
  int32_t lastVisible = -1;
  std::array<int32_t, capture::kLineStateCount> lines{};
  bool operator==(const LiveEnd&) const = default;
};

class LiveFrameLaps : public LiveFrameTest, public ::testing::WithParamInterface<LapCase> {
 protected:
  static constexpr int kRows = 5;

  void SetUp() override {
    LiveFrameTest::SetUp();
    const LapCase& c = GetParam();
    UseProtocol(info, c.protocol);
    info.settings.idleDisplay = c.idle ? 1 : 0;
    info.settings.timeStampDisplay = c.stamp ? 1 : 0;
    info.settings.lineCorrelation = 1;
  }
  static uint32_t Bcd(int v) { return static_cast<uint32_t>((v / 10) << 4 | (v % 10)); }
  // Frames of both directions: start and end codes (ASYNC) or frame codes and
  // row breaks (MODBUS), errors, line changes (rows without a label), runs
  // longer than a row, and idle and stamp items where the capture shows them.
  void Traffic(int groups) {
    const LapCase& c = GetParam();
    const bool modbus = c.protocol == settings::kModbus;
    for (int g = 0; g < groups; ++g) {
      const uint32_t lo = static_cast<uint32_t>(g * 4) & 0xFFC;
      if (c.idle && g % 4 == 3) builder.Idle(100 + static_cast<uint32_t>(g), 1);
      if (c.stamp && g % 6 == 5) builder.Stamp1(0x24, 0x01, 0x31, 0x23, 0x59, Bcd(g % 60));
      if (modbus) {
        for (int k = 0; k < 3 + g % 4; ++k)
          builder.Add(Code(1, ('a' + k) | (k == 0 ? 0x100 : 0) | (k == 2 ? 5u << 9 : 0), lo));
        for (int k = 0; k <= g % 3; ++k)
          builder.Add(Code(2, ('0' + k) | (k == 0 ? 0x100 : 0) | (g % 2 ? 1u << 9 : 0), lo));
      } else {
        builder.Sd('<', lo);
        for (int k = 0; k < g % 5; ++k) builder.Sd('a' + k, lo);
        builder.Sd('>', lo);
        for (int k = 0; k <= g % 3; ++k) builder.Rd('0' + k, lo, k == 1);
      }
      if (g % 5 == 4) builder.SdError(1 + g % 3, lo);
      if (g % 2 == 1) {
        // ASYNC: a frame, then line changes on a row of their own.
        if (!modbus) builder.Sd('<', lo).Sd('>', lo);
        builder.LineChange(0x3, lo).LineChange(0x1, lo);
      }
      if (g % 9 == 8) builder.Many(130, Code(1, 'x', lo));
    }
  }
  // The store's first `records` records drawn from the live position by the
  // view, `batch` records at a time (each batch from where the previous one
  // ended), onto `s`.
  CellPos DrawRange(RecordingSurface& s, CellPos pos, int32_t from, int32_t to, int32_t batch) {
    for (int32_t at = from; at < to; at += batch) {
      info.last = std::min(at + batch, to) - 1;
      DrawRowsArgs args;
      args.live = true;
      args.start = at;
      args.maxCount = info.last - at + 1;
      args.startPos = pos;
      pos = view.renderer()->DrawRows(view.state(), s, args);
    }
    return pos;
  }
  LiveEnd End(const RecordingSurface& s, CellPos pos) {
    return {PictureOf(s), pos, view.topIndex(), view.lastVisibleIndex(), lineState.entries};
  }
  // The last two data records of a direction before `to` (-1 where there are
  // fewer): a MODBUS mark after a batch asks to redraw them.
  std::array<int32_t, 2> LastData(uint32_t kind, int32_t to) {
    std::array<int32_t, 2> out{-1, -1};
    for (int32_t i = to - 1, k = 1; i >= 0 && k >= 0; --i)
      if (capture::Kind(info, i) == kind) out[static_cast<size_t>(k--)] = i;
    return out;
  }
};

TEST_P(LiveFrameLaps, OneBatchLeavesTheScreenOfRecordByRecordDrawing) {
  const LapCase& c = GetParam();
  const int kWidth = 1000;
  Layout(kWidth, 1000);
  // Frame rows of SPI and I2C have two data lines.
  const int height = kRows * view.layout().rowHeight + view.layout().topMargin;
  Layout(kWidth, height);
  ASSERT_EQ(view.layout().rowsPerScreen, kRows);
  Traffic(40 * kRows);
  const int32_t all = static_cast<int32_t>(StoredCount(info));
  RowIndex rows;
  rows.Reset(kFrameMode, RuleForCapture(info), FrameCodesOf(info), view.layout().cellsPerRow);
  ASSERT_GT(rows.CountRows(info), (c.firstScreens + c.secondScreens) * kRows + 6);
  // Each batch ends with the first record of the row it is to reach.
  const int64_t firstRows = c.firstScreens * kRows + c.firstRows;
  const int32_t split = rows.RowStartIndex(info, firstRows) + 1;
  const int32_t end =
      rows.RowStartIndex(info, firstRows + c.secondScreens * kRows + c.secondRows) + 1;
  ASSERT_LT(end, all);

  // Record by record, as a slow measurement draws them.
  auto draw = [&](int32_t firstBatch, int32_t secondBatch, LiveEnd& afterFirst,
                  LiveEnd& afterSecond, LiveEnd& afterRedraw, std::array<int32_t, 4>& found) {
    Layout(kWidth, height);
    lineState = {};
    RecordingSurface s;
    CellPos pos = DrawRange(s, {}, 0, split, firstBatch);
    afterFirst = End(s, pos);
    pos = DrawRange(s, pos, split, end, secondBatch);
    afterSecond = End(s, pos);
    // MODBUS redraws the last cells of a direction that a frame mark names.
    std::array<int32_t, 2> sd = LastData(capture::kKindSdData, end);
    std::array<int32_t, 2> rd = LastData(capture::kKindRdData, end);
    view.renderer()->RedrawModbusCells(view.state(), s, sd, rd);
    afterRedraw = End(s, pos);
    found = {sd[0], sd[1], rd[0], rd[1]};
  };
  LiveEnd slow1, slow2, slow3, fast1, fast2, fast3;
  std::array<int32_t, 4> slowFound{}, fastFound{};
  draw(1, 1, slow1, slow2, slow3, slowFound);
  draw(split, end - split, fast1, fast2, fast3, fastFound);

  // The first batch ended in the row it was meant to reach.
  EXPECT_EQ(slow1.pos.row, firstRows % kRows);
  EXPECT_EQ(Differences(slow1.picture, fast1.picture), "");
  EXPECT_EQ(fast1.pos, slow1.pos);
  EXPECT_EQ(fast1.topIndex, slow1.topIndex);
  EXPECT_EQ(fast1.lastVisible, slow1.lastVisible);
  EXPECT_EQ(fast1.lines, slow1.lines);
  // The next batch goes on from there.
  EXPECT_EQ(Differences(slow2.picture, fast2.picture), "");
  EXPECT_TRUE(fast2 == slow2);
  EXPECT_EQ(Differences(slow3.picture, fast3.picture), "");
  EXPECT_EQ(fastFound, slowFound);
  // The screen shows the newest records: the last one is drawn.
  EXPECT_EQ(fast2.lastVisible, end - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Batches, LiveFrameLaps,
    ::testing::Values(LapCase{"AsyncSmall", settings::kAsync, true, true, 0, 2, 0, 1},
                      LapCase{"AsyncOneLap", settings::kAsync, true, true, 1, 0, 1, 0},
                      LapCase{"AsyncJustOverALap", settings::kAsync, true, true, 1, 1, 0, 2},
                      LapCase{"AsyncManyLaps", settings::kAsync, true, true, 7, 3, 4, 2},
                      LapCase{"AsyncManyLapsNoColumns", settings::kAsync, false, false, 6, 2, 0, 3},
                      LapCase{"AsyncIdleOnly", settings::kAsync, true, false, 3, 4, 2, 1},
                      LapCase{"ModbusSmall", settings::kModbus, false, false, 0, 3, 0, 1},
                      LapCase{"ModbusOneLap", settings::kModbus, true, true, 1, 0, 0, 1},
                      LapCase{"ModbusManyLaps", settings::kModbus, false, false, 7, 1, 3, 4},
                      LapCase{"ModbusManyLapsStamps", settings::kModbus, false, true, 5, 4, 6, 0},
                      LapCase{"SpiManyLaps", settings::kSpi, true, false, 4, 2, 2, 3},
                      LapCase{"I2cManyLaps", settings::kI2c, false, true, 3, 1, 4, 0}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace lmr::view
