// Printed pages: header texts, page count, page starts and what a page draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewFixture.h"
#include "capture/ByteTables.h"
#include "view/Printing.h"
#include "view/RecordingSurface.h"

namespace lmr::view {
namespace {

using namespace test;
using namespace settings;

// An A4 page in hundredths of an inch: 8 cells per row; continuous rows of
// 100 give 6 rows (48 cells) on page 1 and 7 rows (56 cells) on later pages.
constexpr int kA4Width = 827;
// With the printer margins, (1169 - 500) / 100 = 6 rows fit on page 1 and (1169 - 400) / 100 = 7
// on later pages. The cells per row come from (827 - 150 - 311) / 44 = 8.
constexpr int kA4Height = 1169;

// ---- header lines ----

struct HeaderCase {
  const char* name;
  int32_t protocol;
  int32_t lineInterface;
  int32_t operatingMode;
  // The TTL level in tenths of a volt. The cases show 50, 33, 25 and 18 as 5.0V to 1.8V, and 40
  // leaves the line-type text empty.
  uint8_t ttlLevel;
  uint16_t charFormat;
  // For RS422/485 only, 0 gives the send-while-sending text, 1 the always-driven text and 2 no
  // text. RS232C shows none for any value.
  uint16_t lineOptions;
  const char* lineType;
  const char* parameters;
};

class HeaderLines : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderLines, Texts) {
  const HeaderCase& c = GetParam();
  MeasurementSettings s;
  s.protocol = c.protocol;
  s.lineInterface = c.lineInterface;
  s.operatingMode = c.operatingMode;
  s.ttlLevel = c.ttlLevel;
  // The fixed speed, so every parameters text that is not empty begins with 速度：19200.
  s.baudRate = 19200;
  s.charFormat = c.charFormat;
  s.lineOptions = c.lineOptions;
  EXPECT_EQ(PrintLineTypeText(s), c.lineType);
  EXPECT_EQ(PrintParametersText(s), c.parameters);
}

// charFormat: data bits 0-3, stop bits 4-5, parity 6-8.
constexpr uint16_t Format(unsigned data, unsigned stop, unsigned parity) {
  // Shifts bind tighter than |, so the fields are placed before they are combined. Format(7, 2, 2)
  // = 0x0200 | 7 | 0x20 | 0x80 = 0x02A7.
  return static_cast<uint16_t>(0x0200 | data | stop << 4 | parity << 6);
}

// Parity codes 0, 2 and 3 print a name followed by two spaces, while 4 prints its text with none,
// so the stop length follows it directly. The format (5, 3, 1) leaves out data, parity and stop.
// MODBUS keeps only the speed, and SPI, I2C and SYNC give an empty third line.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderLines,
    ::testing::Values(
        HeaderCase{"Rs232cMonitor", kAsync, kRs232c, 1, 33, Format(8, 1, 0), 0,
                   "種類：RS232C    モード:モニタ",
                   "速度：19200  データ長：8  パリティ：NONE(無し)  ストップ長：1  "},
        HeaderCase{"Rs232cSimulation", kAsync, kRs232c, 2, 33, Format(7, 2, 2), 1,
                   "種類：RS232C    モード:シミュレーション",
                   "速度：19200  データ長：7  パリティ：EVEN(偶数)  ストップ長：2  "},
        HeaderCase{"Rs422SendWhileSending", kAsync, kRs422, 1, 33, Format(8, 1, 3), 0,
                   "種類：RS422/485 モード:モニタ",
                   "速度：19200  データ長：8  パリティ：ODD(奇数)  ストップ長：1  "
                   "RS422/485送信出力：送信時有効"},
        HeaderCase{"Rs422AlwaysDriven", kAsync, kRs422, 2, 33, Format(8, 1, 4), 1,
                   "種類：RS422/485 モード:シミュレーション",
                   "速度：19200  データ長：8  パリティ：マルチプロセッサストップ長：1  "
                   "RS422/485送信出力：常時有効"},
        HeaderCase{"Rs422OtherSendOutput", kAsync, kRs422, 1, 33, Format(8, 1, 0), 2,
                   "種類：RS422/485 モード:モニタ",
                   "速度：19200  データ長：8  パリティ：NONE(無し)  ストップ長：1  "},
        HeaderCase{"UnknownFieldsLeftOut", kAsync, kRs232c, 1, 33, Format(5, 3, 1), 0,
                   "種類：RS232C    モード:モニタ", "速度：19200  "},
        HeaderCase{"Ttl50", kAsync, kTtl, 1, 50, Format(8, 1, 0), 0, "種類：TTL 5.0V モード:モニタ",
                   "速度：19200  データ長：8  パリティ：NONE(無し)  ストップ長：1  "},
        HeaderCase{"Ttl33", kModbus, kTtl, 2, 33, Format(8, 1, 0), 0,
                   "種類：TTL 3.3V モード:シミュレーション", "速度：19200  "},
        HeaderCase{"Ttl25", kSpi, kTtl, 1, 25, Format(8, 1, 0), 0, "種類：TTL 2.5V モード:モニタ",
                   ""},
        HeaderCase{"Ttl18", kI2c, kTtl, 1, 18, Format(8, 1, 0), 0, "種類：TTL 1.8V モード:モニタ",
                   ""},
        HeaderCase{"TtlOtherLevel", kAsync, kTtl, 1, 40, Format(8, 1, 0), 0, "",
                   "速度：19200  データ長：8  パリティ：NONE(無し)  ストップ長：1  "},
        HeaderCase{"ModbusSpeedOnly", kModbus, kRs232c, 1, 33, Format(7, 2, 3), 0,
                   "種類：RS232C    モード:モニタ", "速度：19200  "},
        HeaderCase{"SpiEmptyThirdLine", kSpi, kRs232c, 1, 33, Format(8, 1, 0), 0,
                   "種類：RS232C    モード:モニタ", ""},
        HeaderCase{"SyncEmptyThirdLine", kSync, kRs422, 1, 33, Format(8, 1, 0), 0,
                   "種類：RS422/485 モード:モニタ", ""}),
    [](const ::testing::TestParamInfo<HeaderCase>& p) { return std::string(p.param.name); });

// ---- pages ----

class PrintingTest : public ::testing::Test {
 protected:
  // Every test gets an ASYNC capture with the idle and stamp columns off, so rows hold data alone
  // on an A4 page. builder(info) works because info is declared before builder and is therefore
  // built first.
  PrintingTest() : builder(info) {
    info.settings.protocol = kAsync;
    info.settings.idleDisplay = 0;
    info.settings.timeStampDisplay = 0;
    setup.pageWidth = kA4Width;
    setup.pageHeight = kA4Height;
    // A path with a space, which must appear unchanged after "FileName:" in the page header.
    setup.pathName = "/data/run 1.VKD";
  }

  // Texts are kept in drawing order, which the page-2 header check compares exactly.
  std::vector<std::string> TextsAt(const RecordingSurface& s, int y) const {
    std::vector<std::string> out;
    for (const DrawOp& op : s.ops)
      if (op.type == DrawOp::Type::kText && op.y == y) out.push_back(op.text);
    return out;
  }
  static bool HasText(const RecordingSurface& s, int x, int y, const std::string& text) {
    for (const DrawOp& op : s.ops)
      if (op.type == DrawOp::Type::kText && op.x == x && op.y == y && op.text == text) return true;
    return false;
  }

  CaptureInfo info;
  CaptureBuilder builder;
  PrintSetup setup;
};

// Page 1 holds 48 records and each later page 56. So 49 records need 2 pages, 104 = 48 + 56 still
// fit in 2, and 105 need 3. An empty capture still prints one page, but that page has no start
// record.
TEST_F(PrintingTest, ContinuousPageCountAndStarts) {
  struct Case {
    int records;
    int pages;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{48, 1}, Case{49, 2}, Case{104, 2},
                        Case{105, 3}, Case{160, 3}}) {
    CaptureBuilder(info).Many(c.records, Code(1, 'A'));
    CapturePrint print(info, setup);
    EXPECT_EQ(print.UnitsOnFirstPage(), 48);
    EXPECT_EQ(print.UnitsOnLaterPages(), 56);
    EXPECT_EQ(print.PageCount(), c.pages) << c.records << " records";
    // PageStart gives a page's first record index, or -1 for a page with no records.
    EXPECT_EQ(print.PageStart(1), c.records == 0 ? -1 : 0);
    EXPECT_EQ(print.PageStart(2), c.records > 48 ? 48 : -1);
    EXPECT_EQ(print.PageStart(3), c.records > 104 ? 104 : -1);
  }
}

// The ring starts 10 records before its end, so page 1 starts at kCaptureCapacity - 10. Page 2
// starts 48 records later, which wraps to 48 - 10 = 38.
TEST_F(PrintingTest, ContinuousPageStartsWrapWithTheRing) {
  std::vector<uint32_t> codes(60, Code(1, 'A'));
  WrappedStore(info, codes, 10);
  CapturePrint print(info, setup);
  EXPECT_EQ(print.PageCount(), 2);
  EXPECT_EQ(print.PageStart(1), capture::kCaptureCapacity - 10);
  EXPECT_EQ(print.PageStart(2), 38);
}

TEST_F(PrintingTest, ControlLinesMakeTallerRows) {
  // RS232C with RS and CS shown: two chart rows, rows of 110 + 40.
  info.settings.lineCorrelation = 1;
  info.settings.lineInterface = kRs232c;
  // displayLines gives each slot two bits, and bit 2 * slot marks the line as shown.
  info.settings.lineAvailability = 0x00FFFFFF & 0x55555555;
  setup.options.lineDisplay = true;
  setup.options.displayLines = (1u << 2 * kSlotRs) | (1u << 2 * kSlotCs);
  builder.Many(10, Code(1, 'A'));
  CapturePrint print(info, setup);
  const ViewLayout page1 = print.PageLayout(1);
  // The two chart lines add 40 to the row of 110. That leaves 8 * (669 / 150) = 32 cells on page 1
  // and 8 * (769 / 150) = 40 on later pages.
  EXPECT_EQ(page1.rowHeight, 150);
  EXPECT_EQ(print.UnitsOnFirstPage(), 8 * ((kA4Height - 500) / 150));
  EXPECT_EQ(print.UnitsOnLaterPages(), 8 * ((kA4Height - 400) / 150));
  RecordingSurface s;
  print.DrawPage(s, 1);
  // Chart labels under the two data lines of the first row.
  EXPECT_TRUE(HasText(s, 230, -(300 + 88), ChartLabel(info, kSlotRs)));
  EXPECT_TRUE(HasText(s, 230, -(300 + 88 + 20), ChartLabel(info, kSlotCs)));
}

// Frame-mode rows follow the frame structure, so later pages are found by
// walking the rows: rows of 1, 2 and 3 records, each started by a change of
// direction.
TEST_F(PrintingTest, FramePagesStartWhereTheirRowsBegin) {
  // Rows have lengths 1, 2, 3, 1, ... and alternate SD (even rows) and RD (odd rows), so every
  // direction change starts a row. rowStarts keeps each row's first record index.
  setup.options.displayMode = kFrameMode;
  std::vector<int32_t> rowStarts;
  int32_t index = 0;
  for (int row = 0; row < 40; ++row) {
    rowStarts.push_back(index);
    const int length = row % 3 + 1;
    for (int k = 0; k < length; ++k, ++index)
      builder.Add(row % 2 == 0 ? Code(1, 'A' + k) : Code(2, 'a' + k));
  }
  CapturePrint print(info, setup);
  // Frame ASYNC rows are 50 high: 13 rows on page 1, 15 on later pages.
  EXPECT_EQ(print.UnitsOnFirstPage(), 13);
  EXPECT_EQ(print.UnitsOnLaterPages(), 15);
  EXPECT_EQ(print.rows().totalRows(), 40);
  EXPECT_EQ(print.PageCount(), 3);
  EXPECT_EQ(print.PageStart(1), 0);
  EXPECT_EQ(print.PageStart(2), rowStarts[13]);
  EXPECT_EQ(print.PageStart(3), rowStarts[28]);
  EXPECT_EQ(print.PageStart(4), -1);

  // Page 2 draws rows 14 to 28, from its first row's start record on.
  RecordingSurface s;
  print.DrawPage(s, 2);
  // Row numbers are 1-based. The header sits 4 below the row top, at the later-page margin of 200,
  // and the fifteenth row of page 2 lies 14 * 50 further down.
  EXPECT_TRUE(HasText(s, 100, -(200 + 4), "00000014"));
  EXPECT_TRUE(HasText(s, 100, -(200 + 14 * 50 + 4), "00000028"));
  bool row29 = false;
  for (const std::string& t : s.Texts()) row29 |= t == "00000029";
  EXPECT_FALSE(row29);
  // Index 13 is odd, so it is an RD row with 13 % 3 + 1 = 2 records beginning with 'a'. Its first
  // cell is drawn at dataX 311 on the row top.
  const auto first = s.CellAtPoint(311, -200);
  ASSERT_TRUE(first.has_value());
  // Row 14 (index 13) is an RD row of two records.
  EXPECT_EQ(first->code, capture::CellCode(0, 'a'));
}

TEST_F(PrintingTest, FrameRowsThatFitPageOneMakeOnePage) {
  setup.options.displayMode = kFrameMode;
  // 13 one-record rows of alternating direction exactly fill page 1. Row 12 is SD, so the added RD
  // record starts a 14th row and a second page.
  for (int row = 0; row < 13; ++row) builder.Add(row % 2 == 0 ? Code(1, 'A') : Code(2, 'B'));
  EXPECT_EQ(CapturePrint(info, setup).PageCount(), 1);
  builder.Add(Code(2, 'C'));
  EXPECT_EQ(CapturePrint(info, setup).PageCount(), 2);
}

TEST_F(PrintingTest, FirstPageCarriesAllThreeHeaderLines) {
  info.settings.lineInterface = kRs232c;
  builder.Sd('A').Rd('B');
  CapturePrint print(info, setup);
  RecordingSurface s;
  print.DrawPage(s, 1);
  // The file name and page number share y = -150, with the page number at 300 from the right edge.
  // The line type goes at -190 and the parameters at -230, all 30 high.
  EXPECT_TRUE(HasText(s, 300, -150, "FileName:/data/run 1.VKD"));
  EXPECT_TRUE(HasText(s, kA4Width - 300, -150, "1 page"));
  EXPECT_TRUE(HasText(s, 300, -190, "種類：RS232C    モード:モニタ"));
  EXPECT_TRUE(HasText(s, 300, -230, PrintParametersText(info.settings)));
  for (const DrawOp& op : s.ops)
    if (op.type == DrawOp::Type::kText && op.y >= -230 && op.y <= -150) {
      EXPECT_EQ(op.height, 30);
    }
  // Every row of the page gets its labels and its separator line, and the
  // records are drawn by the row renderer in the printer geometry.
  const ViewLayout l = print.PageLayout(1);
  const bool twoLetter = info.settings.signalNameStyle == 1;
  // Rows are 100 apart from the top margin of 300. The SD label sits at the row top and the RD
  // label 44 below it.
  for (int k = 0; k < l.rowsPerScreen; ++k) {
    const int rowY = 300 + 100 * k;
    EXPECT_TRUE(HasText(s, 230, -rowY, DataLabel(info, kSlotSd, twoLetter))) << k;
    EXPECT_TRUE(HasText(s, 230, -(rowY + 44), DataLabel(info, kSlotRd, twoLetter))) << k;
  }
  int separators = 0;
  // Only the row separators span from x = 230 to 150 short of the page's right edge, so their
  // count must equal the rows per page.
  for (const DrawOp& op : s.ops)
    separators += op.type == DrawOp::Type::kLine && op.x == 230 && op.x2 == 230 + kA4Width - 380;
  EXPECT_EQ(separators, l.rowsPerScreen);
  // The RD record 'B' is drawn one column (44) to the right and one line (44) lower than 'A'.
  EXPECT_EQ(s.CellAtPoint(311, -300)->code, capture::CellCode(0, 'A'));
  EXPECT_EQ(s.CellAtPoint(355, -344)->code, capture::CellCode(0, 'B'));
}

TEST_F(PrintingTest, LaterPagesCarryOnlyFileNameAndPageNumber) {
  builder.Many(60, Code(1, 'A'));
  CapturePrint print(info, setup);
  RecordingSurface s;
  print.DrawPage(s, 2);
  EXPECT_EQ(TextsAt(s, -150),
            (std::vector<std::string>{"FileName:/data/run 1.VKD", "2 page"}));
  EXPECT_TRUE(TextsAt(s, -190).empty());
  EXPECT_TRUE(TextsAt(s, -230).empty());
  // Page 2 begins with row 7 and record 49, at the later pages' top margin.
  EXPECT_TRUE(HasText(s, 100, -204, "00000007"));
  EXPECT_TRUE(HasText(s, 100, -248, "00000049"));
  int cells = 0;
  for (const DrawOp& op : s.ops) cells += op.type == DrawOp::Type::kCell && op.y == -200;
  // Only one row of 8 cells lies at the page-2 top of y = -200.
  EXPECT_EQ(cells, 8);
}

// For SYNC, 500 records still print one page carrying only the header, with no cells.
TEST_F(PrintingTest, SyncCapturePrintsOnlyTheHeaders) {
  info.settings.protocol = kSync;
  builder.Many(500, Code(1, 'A'));
  CapturePrint print(info, setup);
  EXPECT_EQ(print.PageCount(), 1);
  RecordingSurface s;
  print.DrawPage(s, 1);
  for (const DrawOp& op : s.ops) EXPECT_NE(op.type, DrawOp::Type::kCell);
  EXPECT_TRUE(HasText(s, 300, -150, "FileName:/data/run 1.VKD"));
}

}  // namespace
}  // namespace lmr::view
