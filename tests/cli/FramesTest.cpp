// lumarest-cli frames: its lines and CSV rows are the message rows the
// decoder describes, narrowed by filter and range, or counted by --summary.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "capture/CaptureFile.h"
#include "decode/Decoder.h"
#include "decode/MessageText.h"
#include "support/CaptureScript.h"
#include "support/Doubles.h"
#include "support/Process.h"

namespace {

using lmr::test::CaptureScript;
using ::testing::ElementsAre;

// Splits output at LF and drops a trailing CR, so CSV lines ending in CR LF compare the same as
// plain lines; empty text gives no lines, and a final newline adds no empty element because
// getline stops at the end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

class FramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script appends records to `info` itself; the settings set just below land in the same
    // object before the file is written.
    CaptureScript script(info, lmr::settings::kModbus);
    // 19200 bit/s 8E1: 11 bits, 0.5729 ms a character.
    info.settings.baudRate = 19200;
    info.settings.modbusOptions = 1 | 2 << 2;
    script.Rtu(0, {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}, 4).Idle(10);
    script.Rtu(1, {0x11, 0x03, 0x06, 0x02, 0x2B, 0x00, 0x00, 0x00, 0x64}, 4).Idle(10);
    // The trailing true makes this the one frame the tests treat as failing its check: `--filter
    // bad` picks message 2 and `--summary` counts one mismatch for 17 Write Single Register.
    script.Rtu(0, {0x11, 0x06, 0x00, 0x01, 0x00, 0x03}, 5, true).Idle(10);
    script.Rtu(0, {0x12, 0x06, 0x00, 0x01, 0x00, 0x03}, 4).Idle(10);
    script.Rtu(1, {0x12, 0x86, 0x02}, 4).Idle(10);
    // Saves the whole scripted range, first to last, so every record reaches the file.
    info.saveFirst = info.first;
    info.saveLast = info.last;
    lmr::test::ScriptedPrompter prompter;
    ASSERT_TRUE(lmr::capture::WriteCaptureFile(file, info, prompter));
    // The expected rows come from the library, with the settings derived from the same in-memory
    // capture, so each test checks the CLI against DecodeMessage output and not against copied
    // text.
    auto s = lmr::decode::SettingsOf(info);
    ASSERT_TRUE(s);
    settings = *s;
    messages = lmr::decode::DecodeAll(info, settings);
    // Each Rtu call above becomes one message: three requests and two answers.
    ASSERT_EQ(messages.size(), 5u);
  }

  lmr::test::ProcessResult Run(std::vector<std::string> args) {
    // Tests pass only options; the subcommand and the capture path always come first.
    args.insert(args.begin(), {"frames", file.string()});
    return lmr::test::RunProcess(LMR_CLI_PATH, args);
  }

  lmr::decode::MessageRow Row(size_t i) {
    // The message index doubles as the row number, matching the CLI, which numbers from 0.
    return lmr::decode::DescribeMessage(info, settings, messages[i], static_cast<int64_t>(i));
  }

  lmr::test::TempDir dir;
  std::filesystem::path file = dir / "m.VKD";
  // `info` aliases this heap object; `owned` must be declared first because members are
  // initialised in declaration order.
  std::unique_ptr<lmr::capture::CaptureInfo> owned = std::make_unique<lmr::capture::CaptureInfo>();
  lmr::capture::CaptureInfo& info = *owned;
  lmr::decode::DecodeSettings settings;
  std::vector<lmr::decode::Message> messages;
};

TEST_F(FramesTest, CsvRowsAreTheDecodedRows) {
  auto r = Run({"--csv"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto lines = Lines(r.out);
  // A header line plus one row for each of the five messages.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0],
            "number,first_record,last_record,time,direction,address,summary,data,status,"
            "response_time");
  // Checked on the raw output, because Lines has already stripped the CRs.
  EXPECT_NE(r.out.find("\r\n"), std::string::npos) << "RFC 4180 lines end in CR LF";
  // Each frame starts after the characters before it and a 10 ms idle item
  // (± 1 ms): 8 characters + 10 ms, 19 + 20 ms, 27 + 30 ms, 35 + 40 ms. The
  // answers follow their requests by one idle item.
  const char* times[] = {"+0.00000", "+0.015", "+0.031", "+0.045", "+0.060"};
  // Only the answers, messages 1 and 4, carry a response time. The unanswered write (2) and the
  // requests leave the column empty.
  const char* responses[] = {"", "0.010", "", "", "0.010"};
  for (size_t i = 0; i < messages.size(); ++i) {
    const auto row = Row(i);
    using lmr::decode::CsvField;
    // Time and response time are fixed strings. Every other field must equal the library's row,
    // with the text fields passed through CsvField quoting.
    EXPECT_EQ(lines[i + 1],
              fmt::format("{},{},{},{},{},{},{},{},{},{}", i, row.first, row.last, times[i],
                          row.direction, CsvField(row.address), CsvField(row.summary),
                          CsvField(row.data), row.status, responses[i]));
  }
  // A summary with commas is quoted.
  EXPECT_NE(lines[1].find(",\"Read Holding Registers (request): start 107, quantity 3;"),
            std::string::npos)
      << lines[1];
}

TEST_F(FramesTest, LinesShowTheTimeAndTheResponseTime) {
  // Selects the answer alone: one message starting at number 1.
  auto r = Run({"--from", "1", "--count", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "       1       11-21       +0.015         RD    17    正常 | Read Holding Registers "
            "(response): byte count 6, values 022B 0000 0064; reply to #0; CRC OK (instrument "
            "OK) | 11 03 06 02 2B 00 00 00 64 C8 BA | response 0.010 s\n");
}

TEST(FramesTime, ACaptureWithoutTimeSaysSo) {
  lmr::test::TempDir dir;
  const auto file = dir / "s.VKD";
  auto owned = std::make_unique<lmr::capture::CaptureInfo>();
  CaptureScript script(*owned, lmr::settings::kSpi);
  // As in the SPI bus tests, the last argument's high byte is the MISO byte of the pair, here 01
  // and 02.
  script.Data(0, 0x9F, 0, false, 0x0100).LineChange(0, 1).Data(0, 0x05, 0, false, 0x0200);
  owned->saveFirst = owned->first;
  owned->saveLast = owned->last;
  lmr::test::ScriptedPrompter prompter;
  ASSERT_TRUE(lmr::capture::WriteCaptureFile(file, *owned, prompter));
  auto r = lmr::test::RunProcess(LMR_CLI_PATH, {"frames", file.string(), "--csv"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The missing time is reported on stderr, yet the run still exits 0.
  EXPECT_NE(r.err.find("時刻がありません"), std::string::npos) << r.err;
  const auto lines = Lines(r.out);
  // A header plus at least one row; the row count is left to how the line change splits the pairs.
  ASSERT_GE(lines.size(), 2u);
  // The time column says "-", never a zero that looks like a time.
  for (size_t i = 1; i < lines.size(); ++i) {
    // The direction column follows the time column, so this pattern pins the time field to "-".
    EXPECT_NE(lines[i].find(",-,SD/RD,"), std::string::npos) << lines[i];
    EXPECT_EQ(lines[i].find("+0"), std::string::npos) << lines[i];
  }
}

TEST_F(FramesTest, LinesFilterAndRange) {
  auto all = Run({});
  ASSERT_EQ(all.code, 0) << all.err;
  auto lines = Lines(all.out);
  // Without --csv there is no header: one line per message.
  ASSERT_EQ(lines.size(), 5u);
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto row = Row(i);
    // Only containment is checked here. The exact layout is pinned by
    // LinesShowTheTimeAndTheResponseTime.
    EXPECT_NE(lines[i].find(row.summary), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find(row.status), std::string::npos) << lines[i];
  }
  struct Case {
    std::vector<std::string> args;
    std::vector<size_t> expected;
  };
  // Expected values index the unfiltered lines, so filtered output must reproduce whole lines,
  // original numbers included. addr=0x12 and addr=18 name the same address. fn=6 also matches the
  // 0x86 exception reply. In the last case message 2 (address 17) fails the filter, so the count
  // applies to matches: the first match from 2 on is 3.
  const Case cases[] = {
      {{"--filter", "bad"}, {2}},
      {{"--filter", "addr=0x12"}, {3, 4}},
      {{"--filter", "fn=6 dir=rd"}, {4}},
      {{"--filter", "text=0064"}, {1}},
      {{"--from", "1", "--count", "2"}, {1, 2}},
      {{"--from", "2", "--count", "1", "--filter", "addr=18"}, {3}},
  };
  for (const auto& c : cases) {
    // The second argument is the filter text or the --from value, which tells the cases apart.
    SCOPED_TRACE(c.args[1]);
    auto r = Run(c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    auto got = Lines(r.out);
    ASSERT_EQ(got.size(), c.expected.size()) << r.out;
    for (size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], lines[c.expected[k]]);
  }
}

TEST_F(FramesTest, SummaryCountsPerAddressFunctionAndStatus) {
  auto r = Run({"--summary"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Rows group by address, function name and status, so a request and its answer share one count
  // (Read Holding Registers, 2). The exception reply has its own key. The totals per status add up
  // to the five messages: 1 + 4.
  EXPECT_THAT(Lines(r.out), ElementsAre("17 Read Holding Registers\t正常\t2",
                                        "17 Write Single Register\tチェックコード不一致\t1",
                                        "18 Write Single Register\t正常\t1",
                                        "18 Write Single Register (exception)\t正常\t1",
                                        "(total)\tチェックコード不一致\t1", "(total)\t正常\t4"));
}

TEST_F(FramesTest, UsageErrorsAndUnreadableFiles) {
  // Usage errors exit with 2: an unknown protocol, an unparsable filter value, and an unknown
  // filter key.
  EXPECT_EQ(Run({"--protocol", "can"}).code, 2);
  EXPECT_EQ(Run({"--filter", "addr=zz"}).code, 2);
  EXPECT_EQ(Run({"--filter", "colour=red"}).code, 2);
  auto missing = lmr::test::RunProcess(LMR_CLI_PATH, {"frames", (dir / "none.VKD").string()});
  // An unreadable capture exits with 1, not the usage code.
  EXPECT_EQ(missing.code, 1);
  // Another reading of the same records.
  auto ascii = Run({"--protocol", "modbus-ascii", "--csv"});
  // Only success is required here; what the RTU bytes decode to as ASCII is not checked.
  EXPECT_EQ(ascii.code, 0) << ascii.err;
}

}  // namespace
