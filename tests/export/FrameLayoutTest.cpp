// The frame layout: row cutting, row and record numbers, labels, the idle
// and time columns, the cells of every variant, control-line lines.
#include <string>
#include <vector>

#include "export/ExportFixture.h"

namespace lmr::exporter::test {
namespace {

// Default options for these tests: 50 cells a row and no control-line lines.
ExportOptions Opts(int lineLength = 50, int controlLines = 0) {
  ExportOptions o;
  o.lineLength = lineLength;
  o.controlLines = controlLines;
  return o;
}

std::string Blanks(int n) { return std::string(n, ' '); }

TEST(FrameLayout, RowsOfEachDirectionWithBothColumns) {
  ExportFixture f({.nameStyle = 1, .idleDisplay = 1, .timeStampDisplay = 1, .displayMode = 1});
  f.Load({Sd(0x41), Sd(0x42), Rd(0x31)});
  EXPECT_EQ(f.Body(Opts()), (Lines{
                                "0000001 SD  " + Blanks(18) + "4142",
                                "0000001" + Blanks(23) + "ＡＢ",
                                "",
                                "0000002 RD  " + Blanks(18) + "31",
                                "0000003" + Blanks(23) + "１",
                                "",
                            }));
  // In CSV each cell is its own field, and the idle (8 blanks) and time (10 blanks) columns are
  // two fields.
  EXPECT_EQ(f.Body(Opts(), true), (Lines{
                                      "0000001,SD," + Blanks(8) + "," + Blanks(10) + ",41,42",
                                      "0000001,," + Blanks(8) + "," + Blanks(10) + ",Ａ,Ｂ",
                                      "",
                                      "0000002,RD," + Blanks(8) + "," + Blanks(10) + ",31",
                                      "0000003,," + Blanks(8) + "," + Blanks(10) + ",１",
                                      "",
                                  }));
}

TEST(FrameLayout, RowsEndAtLineLengthFlagsAndDirection) {
  struct Case {
    const char* name;
    std::vector<uint32_t> records;
    int lineLength;
    Lines firstLines;   // line 1 of every row
    Lines secondLines;  // line 2 of every row
  } cases[] = {
      {"LineLength",
       {Sd(0x30), Sd(0x31), Sd(0x32), Sd(0x33), Sd(0x34), Sd(0x35), Sd(0x36), Sd(0x37), Sd(0x38),
        Sd(0x39), Sd(0x41), Sd(0x42)},
       10,
       {"0000001 TXD 30313233343536373839", "0000002 TXD 4142"},
       {"0000001     ０１２３４５６７８９", "0000011     ＡＢ"}},
      {"RowBreakFlag",
       {Sd(0x41), Sd(0x42, 0, true), Sd(0x43)},
       10,
       {"0000001 TXD 41", "0000002 TXD 4243"},
       {"0000001     Ａ", "0000002     ＢＣ"}},
      {"ErrorStaysInRow",
       {Sd(0x41), SdErr(1), Rd(0x42), RdErr(0)},
       10,
       {"0000001 TXD 41！", "0000002 RXD 42！"},
       {"0000001     ＡFE", "0000003     ＢPE"}},
      {"LineChangeNeitherBreaksNorLabels",
       {LineChange(0, 0), Rd(0x42), LineChange(0, 0), Sd(0x41)},
       10,
       {"0000001 RXD ・42・", "0000002 TXD 41"},
       {"0000001     ・Ｂ・", "0000004     Ａ"}},
      {"NothingDrawnNoCell",
       {Code(0), Sd(0x41), Code(0xA0000000u >> 16), SdErr(9)},
       10,
       {"0000001 TXD 41"},
       {"0000001     Ａ"}},
  };
  for (const auto& tc : cases) {
    ExportFixture f({.displayMode = 1});
    f.Load(tc.records);
    Lines body = f.Body(Opts(tc.lineLength));
    Lines first, second;
    // Every row here is exactly three lines: the two content lines and an empty line.
    for (size_t i = 0; i + 2 < body.size(); i += 3) {
      first.push_back(body[i]);
      second.push_back(body[i + 1]);
      EXPECT_EQ(body[i + 2], "") << tc.name;
    }
    EXPECT_EQ(first, tc.firstLines) << tc.name;
    EXPECT_EQ(second, tc.secondLines) << tc.name;
  }
}

TEST(FrameLayout, IdleAndStampItemsStartRowsAndFillTheirColumns) {
  const CaptureSetup setup{.idleDisplay = 1, .timeStampDisplay = 1, .displayMode = 1};
  // The stamp's hex digits print as written: 0x26, 0x12, 0x13 give "26/12/13".
  const Stamp stamp{1, 0x26, 0x12, 0x13, 0x09, 0x45, 0x07};
  struct Case {
    const char* name;
    Records records;
    Lines body;
  } cases[] = {
      {"IdleStartsRow",
       Records().Add(Sd(0x41)).Add(Idle(1, 12345)).Add(Sd(0x42)),
       {"0000001 TXD " + Blanks(18) + "41", "0000001     " + Blanks(18) + "Ａ", "",
        "0000002 TXD  IDLE   " + Blanks(10) + "42", "0000002      12.345 " + Blanks(10) + "Ｂ",
        ""}},
      {"SecondIdleReplacesFirst",
       Records().Add(Sd(0x41)).Add(Idle(1, 100)).Add(Idle(2, 200)).Add(Sd(0x42)),
       {"0000001 TXD " + Blanks(18) + "41", "0000001     " + Blanks(18) + "Ａ", "",
        "0000002 TXD  IDLE   " + Blanks(10) + "42", "0000005      002.00 " + Blanks(10) + "Ｂ",
        ""}},
      {"IdleThenStampKeepsIdleNumber",
       Records().Add(Sd(0x41)).Add(Idle(1, 100)).Add(StampRecords(stamp)).Add(Sd(0x42)),
       {"0000001 TXD " + Blanks(18) + "41", "0000001     " + Blanks(18) + "Ａ", "",
        "0000002 TXD  IDLE    26/12/13 42", "0000002      00.100  09:45:07 Ｂ", ""}},
      {"StampThenIdleKeepsStampNumber",
       Records().Add(StampRecords(stamp)).Add(Idle(1, 100)).Add(Sd(0x42)),
       {"0000001 TXD  IDLE    26/12/13 42", "0000001      00.100  09:45:07 Ｂ", ""}},
      // The last row holds only an item: no blanks for the other column.
      {"RowWithoutCells",
       Records().Add(Sd(0x41)).Add(Idle(1, 5)),
       {"0000001 TXD " + Blanks(18) + "41", "0000001     " + Blanks(18) + "Ａ", "",
        "0000002      IDLE   ", "0000002      00.005 ", ""}},
  };
  for (const auto& tc : cases) {
    ExportFixture f(setup);
    f.Load(tc.records);
    EXPECT_EQ(f.Body(Opts()), tc.body) << tc.name;
  }

  ExportFixture csv(setup);
  csv.Load(Records().Add(Sd(0x41)).Add(Idle(1, 12345)).Add(StampRecords(stamp)));
  EXPECT_EQ(csv.Body(Opts(), true), (Lines{
                                        "0000001,TXD," + Blanks(8) + "," + Blanks(10) + ",41",
                                        "0000001,," + Blanks(8) + "," + Blanks(10) + ",Ａ",
                                        "",
                                        "0000002,     ,IDLE, 26/12/13",
                                        "0000002,,12.345, 09: 45: 07",
                                        "",
                                    }));
}

// Idle units 1 to 4 put the point at different places in the same value (12345 gives 12.345,
// 123.45, 1234.5, 1.2345), while unit 7 gives an empty text.
TEST(FrameLayout, ColumnTextsOfEveryUnitAndFormat) {
  struct IdleCase {
    uint32_t unit, value;
    std::string text;
  } idles[] = {
      {1, 12345, " 12.345 "}, {2, 12345, " 123.45 "}, {3, 12345, " 1234.5 "},
      {4, 12345, " 1.2345 "}, {7, 12345, ""},
  };
  for (const auto& tc : idles) {
    ExportFixture f({.idleDisplay = 1, .displayMode = 1});
    f.Load(Records().Add(Idle(tc.unit, tc.value)));
    Lines body = f.Body(Opts());
    EXPECT_EQ(body[0], "0000001      IDLE   ") << tc.unit;
    EXPECT_EQ(body[1], "0000001     " + tc.text) << tc.unit;
  }
  const Stamp withYear{1, 0x26, 0x12, 0x13, 0x09, 0x45, 0x07};
  // Format 1 splits a stamp into a date line and a time line; format 2 carries hundredths and
  // splits as " 12/13 09 " over ":45:07.89 ". Formats 3, 4 and 5 blank out parts, and format 0
  // leaves both ten-character lines blank.
  const Stamp withHundredths{2, 0, 0x12, 0x13, 0x09, 0x45, 0x07, 0x89};
  auto as = [](Stamp s, uint32_t format) {
    s.format = format;
    return s;
  };
  struct StampCase {
    Stamp stamp;
    std::string line1, line2;
  } stamps[] = {
      {withYear, " 26/12/13 ", " 09:45:07 "},
      {withHundredths, " 12/13 09 ", ":45:07.89 "},
      {as(withYear, 3), " 26/12/13 ", Blanks(10)},
      {as(withYear, 4), Blanks(10), " 09:45:07 "},
      {as(withHundredths, 5), "       09 ", ":45:07.89 "},
      {as(withYear, 0), Blanks(10), Blanks(10)},
  };
  for (const auto& tc : stamps) {
    ExportFixture f({.timeStampDisplay = 1, .displayMode = 1});
    f.Load(Records().Add(StampRecords(tc.stamp)));
    Lines body = f.Body(Opts());
    EXPECT_EQ(body[0], "0000001     " + tc.line1) << tc.stamp.format;
    EXPECT_EQ(body[1], "0000001     " + tc.line2) << tc.stamp.format;
  }
}

// An SPI row has an SDO pair of lines and an SDI pair, and the SDI byte is the high byte of the
// second argument (0x5200 shows 52). The error cell ！ with BR below it joins the SDO row, and the
// break flag on the last record starts row 2 at record 4.
TEST(FrameLayout, SpiAndI2cAndQm10ARows) {
  ExportFixture spi(
      {.protocol = settings::kSpi, .lineInterface = settings::kTtl, .displayMode = 1});
  spi.Load({Sd(0x41, 0x5200), Rd(0x10), SdErr(3), Sd(0x42, 0x5300, true)});
  EXPECT_EQ(spi.Body(Opts()), (Lines{
                                  "0000001 SDO 41！",
                                  "0000001     ・BR",
                                  "        SDI 52・",
                                  "            ・・",
                                  "",
                                  "0000002 SDO 42",
                                  "0000004     ・",
                                  "        SDI 53",
                                  "            ・",
                                  "",
                              }));
  // The RD record after the first cell leaves an empty field in CSV.
  EXPECT_EQ(spi.Body(Opts(), true)[0], "0000001,SDO ,,,41,,！");
  // Each Body call exports again and overwrites the same file, so every index here comes from a
  // fresh export.
  EXPECT_EQ(spi.Body(Opts(), true)[2], "       ,SDI ,,,52,,・");
  EXPECT_EQ(spi.Body(Opts(), true)[3], "       ,,,,・,,・");

  ExportFixture i2c(
      {.protocol = settings::kI2c, .lineInterface = settings::kTtl, .displayMode = 1});
  i2c.Load({Cond(1), Sd(0x41), Cond(2), Cond(7), Rd(0x55)});
  // In text the condition marks ［ and ］ frame the byte, while Cond(7) and the RD record add
  // nothing visible; the CSV lines still end in two empty fields.
  EXPECT_EQ(i2c.Body(Opts()), (Lines{"0000001 SDA ［41］", "0000001     ・・・", ""}));
  EXPECT_EQ(i2c.Body(Opts(), true),
            (Lines{"0000001,SDA,,,［,41,］,,", "0000001,,,,・,・,・,,", ""}));
  // A condition without a mark still takes a column towards the line length.
  ExportFixture full(
      {.protocol = settings::kI2c, .lineInterface = settings::kTtl, .displayMode = 1});
  // Ten unmarked conditions fill the 10-column first row, leaving a row with no label and no
  // visible cells; SD then opens row 2 at record 11.
  std::vector<uint32_t> conditions(10, Cond(7));
  conditions.push_back(Sd(0x41));
  full.Load(conditions);
  Lines rows = full.Body(Opts(10));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], "0000001     ");
  EXPECT_EQ(rows[3], "0000002 SDA 41");
  EXPECT_EQ(rows[4], "0000011     ・");

  // QM-10A labels are two letters followed by one space, with no padding to three.
  ExportFixture qm({.model = settings::kModel10A, .displayMode = 1});
  qm.Load({Sd(0x41), Rd(0x42)});
  EXPECT_EQ(qm.Body(Opts()),
            (Lines{"0000001 SD 41", "0000001     Ａ", "", "0000002 RD 42", "0000002     Ｂ", ""}));
  EXPECT_EQ(qm.Body(Opts(), true)[0], "0000001,SD,,,41");
}

// With controlLines set, each row gets one extra line per shown control line, with two digits per
// cell ("41・42" gives six digits). The CSV control lines have an empty number field and one field
// per cell.
TEST(FrameLayout, ControlLineLines) {
  ExportFixture f({.nameStyle = 1,
                   .idleDisplay = 1,
                   .lineCorrelation = 1,
                   .displayMode = 1,
                   .displayLines = 0x00555555});
  f.Load({Sd(0x41, 0x14), LineChange(0x104, 0x000), Code(0), Sd(0x42, 0x100)});
  Lines body = f.Body(Opts(50, 1));
  EXPECT_EQ(body, (Lines{
                      "0000001 SD  " + Blanks(8) + "41・42",
                      "0000001     " + Blanks(8) + "Ａ・Ｂ",
                      "        RS  " + Blanks(8) + "111000",
                      "        ER  " + Blanks(8) + "000000",
                      "        CS  " + Blanks(8) + "110000",
                      "        DR  " + Blanks(8) + "000000",
                      "        CD  " + Blanks(8) + "000000",
                      "        CI  " + Blanks(8) + "000000",
                      "        E1  " + Blanks(8) + "001011",
                      "        E2  " + Blanks(8) + "000000",
                      "        E3  " + Blanks(8) + "000000",
                      "        E4  " + Blanks(8) + "000000",
                      "",
                  }));
  body = f.Body(Opts(50, 1), true);
  EXPECT_EQ(body[0], "0000001,SD," + Blanks(8) + ",,41,・,,42");
  EXPECT_EQ(body[2], ",RS," + Blanks(8) + ",,11,10,,00");

  // Three-letter names: the expansion lines take the pad of EX1; on TTL the
  // lines that do not exist there are left out by their slot codes.
  ExportFixture ttl({.lineInterface = settings::kTtl,
                     .lineCorrelation = 1,
                     .displayMode = 1,
                     .displayLines = 0x00555555});
  // On TTL with three-letter names, only RTS, CTS and EX1 to EX4 are shown.
  ttl.Load({Sd(0x41)});
  body = ttl.Body(Opts(50, 1));
  EXPECT_EQ(body,
            (Lines{"0000001 TXD 41", "0000001     Ａ", "        RTS 00", "        CTS 00",
                   "        EX1 00", "        EX2 00", "        EX3 00", "        EX4 00", ""}));

  // SPI: only the expansion lines, from lo bits 4..7 of data records.
  ExportFixture spi({.protocol = settings::kSpi,
                     .lineInterface = settings::kTtl,
                     .lineCorrelation = 1,
                     .displayMode = 1,
                     .displayLines = 0x00555555});
  spi.Load({Sd(0x41, 0x20)});
  body = spi.Body(Opts(50, 1));
  // The first four lines are the SDO and SDI pairs, so the comparison starts at the control lines.
  EXPECT_EQ(Lines(body.begin() + 4, body.end()),
            (Lines{"        EX1 00", "        EX2 11", "        EX3 00", "        EX4 00", ""}));

  // QM-10A: the six modem lines with their two-bit codes.
  ExportFixture qm({.model = settings::kModel10A, .lineCorrelation = 1, .displayMode = 1});
  qm.Load({Sd(0x41, 0x2D)});
  body = qm.Body(Opts(50, 1));
  // On QM-10A the ER line shows blanks instead of a two-digit code here.
  EXPECT_EQ(Lines(body.begin() + 2, body.end()),
            (Lines{"        RS 11", "        ER   ", "        CS 00", "        DR 00",
                   "        CD 00", "        CI 00", ""}));
  EXPECT_EQ(qm.Body(Opts(50, 1), true)[2], ",RS,,,11");

  // Without line states in the capture there are none.
  ExportFixture none({.lineCorrelation = 0, .displayMode = 1});
  none.Load({Sd(0x41)});
  EXPECT_EQ(none.Body(Opts(50, 1)).size(), 3u);
}

}  // namespace
}  // namespace lmr::exporter::test
