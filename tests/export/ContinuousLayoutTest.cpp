// The continuous layout: blocks, headers, cells of every record kind in every
// variant, idle and stamp cells, control-line lines, text and CSV.
#include <string>
#include <vector>

#include "export/ExportFixture.h"

namespace lmr::exporter::test {
namespace {

// By default each block line holds 50 records, full-width characters are used, control lines are
// off, and the export starts at record 1. The start position counts from 1, so start 5 puts record
// index 4 in the first column.
ExportOptions Opts(int lineLength = 50, int halfWidth = 0, int controlLines = 0, int start = 1) {
  ExportOptions o;
  o.lineLength = lineLength;
  o.halfWidth = halfWidth;
  o.controlLines = controlLines;
  o.startPosition = start;
  return o;
}

// Errors show ！ on the data line and their name on the character line: SdErr(2) is PE and RdErr(4)
// is OE. Not every record draws a column: seven records give five here, and the last column holds
// only ・.
TEST(ContinuousLayout, AsyncTextCellsOfBothDirectionsAndErrors) {
  ExportFixture f;
  f.Load({Sd(0x41), Rd(0x42), SdErr(2), RdErr(4), LineChange(0, 0), Code(0), SdErr(7)});
  EXPECT_EQ(f.Body(Opts()), (Lines{
                                "00000001 TXD 41・！・・",
                                "00000001     Ａ・PE・・",
                                "         RXD ・42・！・",
                                "             ・Ｂ・OE・",
                                "",
                            }));
}

// In text the Code(0) record draws no column, so four records give three columns. Half-width mode
// shows 0x20 as a space and 0x0D as CR.
TEST(ContinuousLayout, HalfWidthTablesAndCsvFields) {
  ExportFixture f;
  f.Load({Sd(0x41), Code(0), Rd(0x20), Rd(0x0D)});
  EXPECT_EQ(f.Body(Opts(50, 1)), (Lines{
                                     "00000001 TXD 41・・",
                                     "00000001      A・・",
                                     "         RXD ・200D",
                                     "             ・  CR",
                                     "",
                                 }));
  // In CSV every record adds a field to every line, also one that draws nothing.
  EXPECT_EQ(f.Body(Opts(50, 1), true), (Lines{
                                           "00000001,TXD,,41,,・,・",
                                           "00000001,,,A,,・,・",
                                           ",RXD,,・,,20,0D",
                                           ",,,・,, ,CR",
                                           "",
                                       }));
  // Without half width, the same CSV cell shows the full-width Ａ.
  EXPECT_EQ(f.Body(Opts(50, 0), true)[1], "00000001,,,Ａ,,・,・");
}

// 25 records at line length 10 make blocks of 10, 10 and 5. Each block is four data lines plus a
// blank line, so 15 lines in all. A block's first line carries the block number, and its second
// line carries the record number of the block's first record: 1, 11 and 21.
TEST(ContinuousLayout, BlocksOfLineLengthWithBlockAndRecordNumbers) {
  ExportFixture f;
  std::vector<uint32_t> codes;
  for (int i = 0; i < 25; ++i) codes.push_back(Sd(static_cast<uint8_t>(0x30 + i)));
  f.Load(codes);
  Lines body = f.Body(Opts(10));
  ASSERT_EQ(body.size(), 15u);
  EXPECT_EQ(body[0], "00000001 TXD 30313233343536373839");
  EXPECT_EQ(body[1], "00000001     ０１２３４５６７８９");
  EXPECT_EQ(body[5].substr(0, 13), "00000002 TXD ");
  EXPECT_EQ(body[6].substr(0, 13), "00000011     ");
  EXPECT_EQ(body[10], "00000003 TXD 4445464748");
  EXPECT_EQ(body[11].substr(0, 13), "00000021     ");
  EXPECT_EQ(body[14], "");

  // From record 5: the first column is index 4.
  body = f.Body(Opts(10, 0, 0, 5));
  ASSERT_EQ(body.size(), 15u);
  EXPECT_EQ(body[0], "00000001 TXD 3435363738393A3B3C3D");
  EXPECT_EQ(body[1].substr(0, 13), "00000005     ");
  EXPECT_EQ(body[5], "00000002 TXD 3E3F4041424344454647");
  EXPECT_EQ(body[6].substr(0, 13), "00000015     ");
  EXPECT_EQ(body[10], "00000003 TXD 48");
  EXPECT_EQ(body[11], "00000025     Ｈ");
}

// Counting from first = 2 as record 1, ring index capacity - 1 is record capacity - 2. Indexes 0
// and 1 follow as the last two records, so this start position selects exactly the three records
// put here.
TEST(ContinuousLayout, WrappedStoreRunsFromFirstRoundTheRing) {
  ExportFixture f;
  f.store.MakeWrapped(1);  // first = 2, the newest records at the end of the ring and 0, 1
  f.store.Put(capture::kCaptureCapacity - 1, {Sd(0x42), Sd(0x43), Sd(0x44)});
  // The last three records: capacity - 1, 0 and 1.
  ExportOptions o = Opts(10, 0, 0, capture::kCaptureCapacity - 2);
  Lines body = f.Body(o);
  ASSERT_EQ(body.size(), 5u);
  EXPECT_EQ(body[0], "00000001 TXD 424344");
  // The record-number column shows the start position, capacity - 2, not a ring index.
  EXPECT_EQ(body[1], "67109862     ＢＣＤ");
}

// The model 10A uses seven-digit numbers and SD/RD labels, and nameStyle 1 uses two-letter labels
// in the wider column. MODBUS uses TXD/RXD. SPI shows SDO/SDI with ・ on the character lines, and
// Sd(0x41) shows SDI 00 because its lo bits are zero. I2C has only an SDA label, written as three
// spaces in CSV. Sync on the 10A model exports like async, while sync on the default model is
// refused in VariantChoiceAndRefusals.
TEST(ContinuousLayout, HeadersOfEveryVariant) {
  struct Case {
    const char* name;
    CaptureSetup setup;
    bool csv;
    Lines headers;  // the four data lines of a block holding one SD record
  } cases[] = {
      {"Qm10A",
       {settings::kModel10A},
       false,
       {"0000001 SD 41", "0000001    Ａ", "        RD ・", "           ・"}},
      {"Qm10ACsv",
       {settings::kModel10A},
       true,
       {"0000001,SD,,41", "0000001,,,Ａ", ",RD,,・", ",,,・"}},
      {"AsyncTwoLetter",
       {.nameStyle = 1},
       false,
       {"00000001 SD  41", "00000001     Ａ", "         RD  ・", "             ・"}},
      {"Modbus",
       {.protocol = settings::kModbus},
       false,
       {"00000001 TXD 41", "00000001     Ａ", "         RXD ・", "             ・"}},
      {"Spi",
       {.protocol = settings::kSpi, .lineInterface = settings::kTtl},
       false,
       {"00000001 SDO 41", "00000001     ・", "         SDI 00", "             ・"}},
      {"SpiCsv",
       {.protocol = settings::kSpi, .lineInterface = settings::kTtl},
       true,
       {"00000001,SDO,,41", "00000001,,,・", ",SDI,,00", ",,,・"}},
      {"I2c",
       {.protocol = settings::kI2c, .lineInterface = settings::kTtl},
       false,
       {"00000001 SDA 41", "00000001     ・", "             ・", "             ・"}},
      {"I2cCsv",
       {.protocol = settings::kI2c, .lineInterface = settings::kTtl},
       true,
       {"00000001,SDA,,41", "00000001,,,・", ",   ,,・", ",,,・"}},
      {"SyncOnQm10A",
       {settings::kModel10A, settings::kSync},
       false,
       {"0000001 SD 41", "0000001    Ａ", "        RD ・", "           ・"}},
  };
  // Each case gets a fresh fixture. Its expected lines end with the blank line that closes the
  // block.
  for (const auto& tc : cases) {
    ExportFixture f(tc.setup);
    f.Load({Sd(0x41)});
    Lines expected = tc.headers;
    expected.push_back("");
    EXPECT_EQ(f.Body(Opts(), tc.csv), expected) << tc.name;
  }
}

// SdErr(1) shows as FE. The SDI line takes 52 from the SD record's lo bits and never shows the RD
// record's 0x33. Five records give three columns here.
TEST(ContinuousLayout, SpiAndI2cCells) {
  ExportFixture spi({.protocol = settings::kSpi, .lineInterface = settings::kTtl});
  // One SPI record carries both directions: SDO in hi, SDI in lo bits 8..15.
  spi.Load({Sd(0x41, 0x5200), Rd(0x33), SdErr(1), RdErr(0), LineChange(0, 0)});
  EXPECT_EQ(spi.Body(Opts()), (Lines{
                                  "00000001 SDO 41！・",
                                  "00000001     ・FE・",
                                  "         SDI 52・・",
                                  "             ・・・",
                                  "",
                              }));
  ExportFixture i2c({.protocol = settings::kI2c, .lineInterface = settings::kTtl});
  i2c.Load({Cond(1), Sd(0x41), Rd(0x42), Cond(2), Cond(5)});
  EXPECT_EQ(i2c.Body(Opts()), (Lines{
                                  "00000001 SDA ［41］",
                                  "00000001     ・・・",
                                  "             ・・・・",
                                  "             ・・・・",
                                  "",
                              }));
  // CSV gives one field per record. The RD record's field stays empty on every line, and the last
  // record (condition 5) fills only the lower two lines.
  EXPECT_EQ(i2c.Body(Opts(), true), (Lines{
                                        "00000001,SDA,,［,41,,］,",
                                        "00000001,,,・,・,,・,",
                                        ",   ,,・,・,,・,・",
                                        ",,,・,・,,・,・",
                                        "",
                                    }));
}

// The unit moves the decimal point: the same value 12345 reads as 12.345, 123.45, 1234.5 and
// 1.2345. In text the idle item spans three columns: IDLE, the whole digits and the fraction,
// padded to at least two whole digits (00.005).
TEST(ContinuousLayout, IdleCellsOfEveryUnit) {
  struct Case {
    uint32_t unit, value;
    Lines text;  // lines 1..4 of the three columns
    std::string csv;
  } cases[] = {
      {1, 12345, {" IDLE ", " 12   ", " .345 ", "      "}, "12.345"},
      {2, 12345, {" IDLE ", " 123  ", "  .45 ", "      "}, "123.45"},
      {3, 12345, {" IDLE ", " 1234 ", "   .5 ", "      "}, "1234.5"},
      {4, 12345, {" IDLE ", " 1.   ", " 2345 ", "      "}, "1.2345"},
      {1, 5, {" IDLE ", " 00   ", " .005 ", "      "}, "00.005"},
      // From 10 s up the first column takes more digits.
      {4, 123456789, {" IDLE ", " 12345.   ", " 6789 ", "      "}, "12345.6789"},
  };
  for (const auto& tc : cases) {
    ExportFixture f;
    f.Load(Records().Add(Idle(tc.unit, tc.value)));
    Lines body = f.Body(Opts());
    ASSERT_EQ(body.size(), 5u);
    for (int line = 0; line < 4; ++line) {
      EXPECT_EQ(body[line].substr(13), tc.text[line]) << "unit " << tc.unit << " line " << line;
    }
    body = f.Body(Opts(), true);
    // In CSV the head's field holds IDLE, and the same field on the second line holds the whole
    // number.
    EXPECT_EQ(body[0], "00000001,TXD,,,IDLE,") << tc.unit;
    EXPECT_EQ(body[1], "00000001,,,," + tc.csv + ",") << tc.unit;
    EXPECT_EQ(body[2], ",RXD,,,,");
  }
  // An unreadable unit writes nothing, in text and in CSV.
  ExportFixture f;
  f.Load(Records().Add(Idle(6, 1)));
  EXPECT_EQ(f.Body(Opts())[0], "00000001 TXD ");
  EXPECT_EQ(f.Body(Opts(), true)[0], "00000001,TXD,,,,");
}

// Nine SD records, the three idle items and one more SD record make 13 records. At length 10 these
// form two blocks, so ten lines.
TEST(ContinuousLayout, IdleItemSplitByTheBlockEnd) {
  ExportFixture f;
  Records r;
  for (int i = 0; i < 9; ++i) r.Add(Sd(0x30));
  r.Add(Idle(1, 12345)).Add(Sd(0x31));
  f.Load(r);
  Lines body = f.Body(Opts(10), true);
  ASSERT_EQ(body.size(), 10u);
  // The head closes block 1; its continuations open block 2 in columns 1 and 2.
  EXPECT_EQ(body[5], "00000002,TXD,,IDLE,,31");
  EXPECT_EQ(body[6], "00000011,,,12.345,,１");
  // Starting the export at a continuation still finds its head.
  body = f.Body(Opts(10, 0, 0, 11), true);
  EXPECT_EQ(body[0], "00000001,TXD,,IDLE,,31");
}

// A Stamp lists format, then BCD year, month, day, hour, minute, second and, for withHundredths,
// hundredths. In text the date fills the first two lines and the time the last two. Format 3 shows
// only the date, and formats 4 and 5 show only the time, format 5 with hundredths.
TEST(ContinuousLayout, StampCellsOfEveryFormat) {
  const Stamp withYear{1, 0x26, 0x12, 0x13, 0x09, 0x45, 0x07};
  const Stamp withHundredths{2, 0, 0x12, 0x13, 0x09, 0x45, 0x07, 0x89};
  auto as = [](Stamp s, uint32_t format) {
    s.format = format;
    return s;
  };
  struct Case {
    Stamp stamp;
    int display;  // the capture's timeStampDisplay, for CSV
    Lines text;
    std::string csvDate, csvTime;
  } cases[] = {
      {withYear, 1, {" 26/12  ", "    /13 ", " 09:45  ", "    :07 "}, " 26/12/13", " 09: 45: 07"},
      {withHundredths,
       2,
       {"    12  ", "    /13 ", " 09:45  ", " :07.89 "},
       "12/13",
       " 09: 45: 07.89"},
      {as(withYear, 3), 3, {" 26/12  ", "    /13 ", "        ", "        "}, " 26/12/13", ""},
      {as(withYear, 4), 4, {"        ", "        ", " 09:45  ", "    :07 "}, "", " 09: 45: 07"},
      {as(withHundredths, 5),
       5,
       {"        ", "        ", " 09:45  ", " :07.89 "},
       "",
       " 09: 45: 07.89"},
      // CSV follows the capture's display setting, not the stamp's format.
      {withYear, 2, {" 26/12  ", "    /13 ", " 09:45  ", "    :07 "}, "12/13", " 09: 45: 07.00"},
      {withHundredths,
       1,
       {"    12  ", "    /13 ", " 09:45  ", " :07.89 "},
       " 00/12/13",
       " 09: 45: 07"},
      // An unreadable format: nothing in text, zeros in CSV.
      {as(withYear, 9), 1, {"", "", "", ""}, " 00/00/00", " 00: 00: 00"},
      {withYear, 0, {" 26/12  ", "    /13 ", " 09:45  ", "    :07 "}, "", ""},
  };
  for (const auto& tc : cases) {
    ExportFixture f({.timeStampDisplay = tc.display});
    f.Load(Records().Add(StampRecords(tc.stamp)));
    Lines body = f.Body(Opts());
    for (int line = 0; line < 4; ++line) {
      EXPECT_EQ(body[line].substr(13), tc.text[line])
          << "format " << tc.stamp.format << " line " << line;
    }
    body = f.Body(Opts(), true);
    // The CSV date sits on the first line and the time on the second. With display 2, a stamp
    // without hundredths gets .00, and display 0 leaves both fields empty.
    EXPECT_EQ(body[0], "00000001,TXD,,," + tc.csvDate + ",,") << tc.stamp.format;
    EXPECT_EQ(body[1], "00000001,,,," + tc.csvTime + ",,") << tc.stamp.format;
  }
}

// Each column shows two slots per line, and the line change differs between its halves. So RTS
// reads 11 10 00 across the SD record, the line change and the RD record, while Code(0) adds no
// column. displayLines chooses which lines appear. TTL keeps only RTS and CTS of the base lines,
// and RS-422 keeps only EX1..EX4. There are no lines without captured line states or when
// controlLines is 0.
TEST(ContinuousLayout, ControlLinesByInterfaceAndSlots) {
  // RS (bit 2) and CS (bit 4) on in the SD record; the line change turns RS
  // off in its second half; EX1 (bit 8) on in the RD record.
  const std::vector<uint32_t> records = {Sd(0x41, 0x14), LineChange(0x004, 0x000), Rd(0x42, 0x100),
                                         Code(0)};
  struct Case {
    const char* name;
    CaptureSetup setup;
    int controlLines;
    bool csv;
    Lines lines;  // the lines after the four data lines
  } cases[] = {
      {"Rs232c",
       {.lineCorrelation = 1},
       1,
       false,
       {"         RTS 111000", "         DTR 000000", "         CTS 110000", "         DSR 000000",
        "         DCD 000000", "         RI  000000"}},
      {"Rs232cCsv",
       {.lineCorrelation = 1},
       1,
       true,
       {",RTS,11,10,00,", ",DTR,00,00,00,", ",CTS,11,00,00,", ",DSR,00,00,00,", ",DCD,00,00,00,",
        ",RI,00,00,00,"}},
      {"Rs232cExpansionLinesToo",
       {.lineCorrelation = 1, .displayLines = 0x00555555},
       1,
       false,
       {"         RTS 111000", "         DTR 000000", "         CTS 110000", "         DSR 000000",
        "         DCD 000000", "         RI  000000", "         EX1 000011", "         EX2 000000",
        "         EX3 000000", "         EX4 000000"}},
      {"OnlyChosenLines",
       {.lineCorrelation = 1, .displayLines = 0x00000100},
       1,
       false,
       {"         CTS 110000"}},
      {"TtlRsAndCsOnly",
       {.lineInterface = settings::kTtl, .lineCorrelation = 1, .displayLines = 0x00555555},
       1,
       false,
       {"         RTS 111000", "         CTS 110000", "         EX1 000011", "         EX2 000000",
        "         EX3 000000", "         EX4 000000"}},
      {"Rs422ExpansionOnly",
       {.lineInterface = settings::kRs422, .lineCorrelation = 1, .displayLines = 0x00555555},
       1,
       false,
       {"         EX1 000011", "         EX2 000000", "         EX3 000000",
        "         EX4 000000"}},
      {"NoLineStatesInCapture", {.lineCorrelation = 0}, 1, false, {}},
      {"NotAskedFor", {.lineCorrelation = 1}, 0, false, {}},
  };
  for (const auto& tc : cases) {
    ExportFixture f(tc.setup);
    f.Load(records);
    Lines body = f.Body(Opts(50, 0, tc.controlLines), tc.csv);
    Lines expected = tc.lines;
    expected.push_back("");
    EXPECT_EQ(Lines(body.begin() + 4, body.end()), expected) << tc.name;
  }
}

// 0x2D packs the two-bit codes 01, 11 and 10 from the low bits up. Code 1 prints 11, codes 2 and 0
// print 00, and code 3 leaves the cell blank.
TEST(ContinuousLayout, ControlLinesOfQm10AAndSpi) {
  ExportFixture qm({.model = settings::kModel10A, .lineCorrelation = 1});
  // Two-bit codes: RS 1 (on), ER 3 (no reading), CS 2 (off), the rest 0.
  qm.Load({Sd(0x41, 0x2D)});
  Lines body = qm.Body(Opts(50, 0, 1));
  EXPECT_EQ(Lines(body.begin() + 4, body.end()),
            (Lines{"        RS 11", "        ER   ", "        CS 00", "        DR 00",
                   "        CD 00", "        CI 00", ""}));
  body = qm.Body(Opts(50, 0, 1), true);
  EXPECT_EQ(body[4], ",RS,11");

  ExportFixture spi({.protocol = settings::kSpi,
                     .lineInterface = settings::kTtl,
                     .lineCorrelation = 1,
                     .displayLines = 0x00555555});
  // Data records carry EX1..EX4 in lo bits 4..7, line changes in bits 8..11.
  spi.Load({Sd(0x41, 0x5210), LineChange(0x100, 0x200), Rd(0x42, 0x00F0)});
  body = spi.Body(Opts(50, 0, 1));
  EXPECT_EQ(Lines(body.begin() + 4, body.end()),
            (Lines{"         EX1 1110", "         EX2 0001", "         EX3 0000",
                   "         EX4 0000", ""}));
}

// Sync on the default model, and display mode 2, each write no file at all.
TEST(ContinuousLayout, VariantChoiceAndRefusals) {
  ExportFixture sync({.protocol = settings::kSync});
  sync.Load({Sd(0x41)});
  ExportResult r = sync.Run(Opts());
  EXPECT_EQ(r.status, ExportStatus::kNothingToWrite);
  EXPECT_FALSE(std::filesystem::exists(sync.dir / "out.txt"));

  ExportFixture f({.displayMode = 2});
  f.Load({Sd(0x41), Sd(0x42), Sd(0x43)});
  EXPECT_EQ(f.Run(Opts()).status, ExportStatus::kNothingToWrite);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "out.txt"));

  f.live.displayMode = 0;
  // A start past the last of 3 records is refused with a message that names the count. Start 0 and
  // line length 9 are refused too, and none of these creates a file.
  r = f.Run(Opts(50, 0, 0, 4));
  EXPECT_EQ(r.status, ExportStatus::kRefused);
  EXPECT_EQ(r.message, "出力開始文字位置は全文字数（3）未満です");
  EXPECT_EQ(f.Run(Opts(50, 0, 0, 0)).status, ExportStatus::kRefused);
  EXPECT_EQ(f.Run(Opts(9)).status, ExportStatus::kRefused);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "out.txt"));
  // Starting at the last record writes exactly one record.
  r = f.Run(Opts(50, 0, 0, 3));
  EXPECT_EQ(r.status, ExportStatus::kWritten);
  EXPECT_EQ(r.records, 1);

  ExportFixture empty;
  // An empty capture is refused as well.
  EXPECT_EQ(empty.Run(Opts()).status, ExportStatus::kRefused);
}

// A path that runs through a plain file fails, and the message names that path part.
TEST(ContinuousLayout, UnwritableFileFailsAndKeepsTheOldFile) {
  ExportFixture f;
  f.Load({Sd(0x41)});
  ExportOptions o = Opts();
  o.fileType = kFileText;
  { std::ofstream(f.dir / "plain") << "x"; }
  o.fileName = f.dir / "plain" / "out.txt";  // a file is not a folder
  ExportResult r = ExportCapture("t", f.store.info, f.live, o);
  EXPECT_EQ(r.status, ExportStatus::kFailed);
  EXPECT_NE(r.message.find("plain"), std::string::npos) << r.message;

  // A target that cannot be replaced (a folder of that name) is left alone.
  std::filesystem::create_directory(f.dir / "taken.txt");
  o.fileName = f.dir / "taken.txt";
  EXPECT_EQ(ExportCapture("t", f.store.info, f.live, o).status, ExportStatus::kFailed);
  EXPECT_TRUE(std::filesystem::is_directory(f.dir / "taken.txt"));
  // Only the plain file and the folder remain, so the failed export left no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir.path()),
                          std::filesystem::directory_iterator()),
            2);  // no temporary file stays behind
}

TEST(ContinuousLayout, TitleIsWrittenInCp932) {
  ExportFixture f;
  f.Load({Sd(0x41)});
  ExportOptions o = Opts();
  o.fileType = kFileCsv;
  o.fileName = f.dir / "out.csv";
  ASSERT_EQ(ExportCapture("無題", f.store.info, f.live, o).status, ExportStatus::kWritten);
  // The 17 bytes are "FileName," (9 bytes), the two-character title (4 bytes in CP932) and two
  // CRLFs (4 bytes).
  EXPECT_EQ(f.Bytes(true).substr(0, 17), "FileName,\x96\xB3\x91\xE8\r\n\r\n");
}

}  // namespace
}  // namespace lmr::exporter::test
