// lumarest-cli export: the options, the dialog's checks and messages, and
// the files written.
#include <gtest/gtest.h>

#include "platform/Cp932.h"
#include "search/cli/CliRunner.h"

namespace {

using namespace lmr::test::rec;
using lmr::test::CliRunner;
using lmr::test::ReadWhole;

// Fixture giving each test a CliRunner whose directory holds both the captures it writes and the
// files export produces there.
class ExportCli : public ::testing::Test {
 protected:
  // Every output path lies in the runner's directory, so the refusal test can check the same path
  // to confirm that nothing was created.
  std::string Out(const std::string& name) { return (cli.dir / name).string(); }
  // The file's text as UTF-8 with the CR LF line ends kept.
  std::string Text(const std::string& name) {
    // The converter is applied to the whole file, so the CLI's output must be CP932 for these
    // comparisons against UTF-8 literals to hold.
    return lmr::platform::FromCp932(ReadWhole(cli.dir / name));
  }
  CliRunner cli;
};

TEST_F(ExportCli, OptionsShapeTheFile) {
  // Sent, received, sent: one block holds a TXD row with the middle slot marked ・ and an RXD row
  // filling that slot, with the outer slots marked ・ instead.
  const std::string in = cli.WriteCapture("in.VKD", {Sd(0x41), Rd(0x42), Sd(0x43)});
  // Each case gives the extra options, an output name whose extension, in either case, picks text
  // or CSV, and the whole expected file. --half-width pads each ASCII letter with a space instead
  // of the full-width form. --start 2 drops the first character. --frame gives each record its own
  // block. --line-length takes 0x10 as well as 10.
  struct Case {
    std::vector<std::string> args;
    const char* out;
    std::string text;
  } cases[] = {
      {{},
       "a.txt",
       "FileName:in.VKD\r\n\r\n00000001 TXD 41・43\r\n00000001     Ａ・Ｃ\r\n"
       "         RXD ・42・\r\n             ・Ｂ・\r\n\r\n"},
      {{"--half-width", "--title", "題名"},
       "b.TXT",
       "FileName:題名\r\n\r\n00000001 TXD 41・43\r\n00000001      A・ C\r\n"
       "         RXD ・42・\r\n             ・ B・\r\n\r\n"},
      {{"--start", "2"},
       "c.txt",
       "FileName:in.VKD\r\n\r\n00000001 TXD ・43\r\n00000002     ・Ｃ\r\n"
       "         RXD 42・\r\n             Ｂ・\r\n\r\n"},
      {{"--frame"},
       "d.csv",
       "FileName,in.VKD\r\n\r\n0000001,TXD,,,41\r\n0000001,,,,Ａ\r\n\r\n"
       "0000002,RXD,,,42\r\n0000002,,,,Ｂ\r\n\r\n0000003,TXD,,,43\r\n0000003,,,,Ｃ\r\n\r\n"},
      {{"--line-length", "0x10", "--control-lines"},
       "e.CSV",
       "FileName,in.VKD\r\n\r\n00000001,TXD,,41,・,43\r\n00000001,,,Ａ,・,Ｃ\r\n"
       ",RXD,,・,42,・\r\n,,,・,Ｂ,・\r\n\r\n"},
      // The time of the block's first record leads its first line.
      {{"--line-length", "10", "--time"},
       "f.csv",
       "FileName,in.VKD\r\n\r\n+0.0000,00000001,TXD,,41,・,43\r\n,00000001,,,Ａ,・,Ｃ\r\n"
       ",,RXD,,・,42,・\r\n,,,,・,Ｂ,・\r\n\r\n"},
  };
  for (const auto& tc : cases) {
    // The order is always export, capture, output, then the options.
    std::vector<std::string> args = {"export", in, Out(tc.out)};
    args.insert(args.end(), tc.args.begin(), tc.args.end());
    auto r = cli.Run(args);
    // r.err is streamed so that a failing run shows the CLI's own message next to the case's file
    // name.
    EXPECT_EQ(r.code, 0) << tc.out << ": " << r.err;
    EXPECT_EQ(Text(tc.out), tc.text) << tc.out;
  }
}

TEST_F(ExportCli, ControlLinesFollowTheCaptureAndDisplayLines) {
  // The lambda edits the capture's settings before they are written. lineCorrelation is the
  // setting this test pairs with --control-lines.
  const std::string in = cli.WriteCapture("lines.VKD", {Sd(0x41, 0x14), Sd(0x42, 0x14)},
                                          [](auto& s) { s.lineCorrelation = 1; });
  auto r = cli.Run({"export", in, Out("all.txt"), "--control-lines"});
  ASSERT_EQ(r.code, 0) << r.err;
  // By default all three rows appear in the order RTS, DTR, CTS.
  EXPECT_NE(Text("all.txt").find("         RTS 1111\r\n         DTR 0000\r\n         CTS 1111\r\n"),
            std::string::npos);
  r = cli.Run({"export", in, Out("cts.txt"), "--control-lines", "--display-lines", "100"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(Text("cts.txt").find("\r\n         CTS 1111\r\n\r\n"), std::string::npos);
  EXPECT_EQ(Text("cts.txt").find("RTS"), std::string::npos);
  // Without --control-lines no line rows appear, even though the capture carries line data.
  r = cli.Run({"export", in, Out("none.txt")});
  EXPECT_EQ(Text("none.txt").find("RTS"), std::string::npos);
}

TEST_F(ExportCli, RefusalsWriteNoFile) {
  const std::string in = cli.WriteCapture("in.VKD", {Sd(0x41), Rd(0x42), Sd(0x43)});
  const std::string sync = cli.WriteCapture("sync.VKD", {Sd(0x41), Sd(0x42)},
                                            [](auto& s) { s.protocol = lmr::settings::kSync; });
  // A refusal must give the exit code, stderr starting with the message, and no output file. Only
  // the last extension counts ("x.csv.bak" is refused). --start must be below the character count,
  // which is 3 here. Option-parse errors exit with 2 and dialog checks with 1.
  struct Case {
    std::string in;
    std::vector<std::string> args;
    const char* out;
    int code;
    std::string err;
  } cases[] = {
      {in, {}, "x.dat", 1, "保存ファイル名の拡張子が異なります\n"},
      {in, {}, "x.csv.bak", 1, "保存ファイル名の拡張子が異なります\n"},
      {in, {"--line-length", "9"}, "x.txt", 1, "１行の文字数は１０以上です\n"},
      {in, {"--line-length", "12a"}, "x.txt", 1, "１行の文字数が数値以外です\n"},
      {in, {"--start", "0"}, "x.txt", 1, "出力開始文字位置は１以上です\n"},
      {in, {"--start", "3"}, "x.txt", 1, "出力開始文字位置は全文字数（3）未満です\n"},
      {in, {"--start", "x"}, "x.txt", 1, "出力開始文字位置が数値以外です\n"},
      {in, {"--display-lines", "zz"}, "x.txt", 2, "--display-lines takes"},
      {sync, {}, "x.txt", 1, "この機種の SYNC のデータはファイル出力できません\n"},
  };
  for (const auto& tc : cases) {
    std::vector<std::string> args = {"export", tc.in, Out(tc.out)};
    args.insert(args.end(), tc.args.begin(), tc.args.end());
    auto r = cli.Run(args);
    EXPECT_EQ(r.code, tc.code) << tc.out << " " << r.err;
    // The message is compared as a prefix of stderr, so the exit-2 case only needs its opening
    // words to match.
    EXPECT_EQ(r.err.substr(0, tc.err.size()), tc.err);
    EXPECT_FALSE(std::filesystem::exists(cli.dir / tc.out)) << tc.out;
  }
  // Every option check passes here. The write itself fails because the directory does not exist,
  // so this failure has its own message.
  auto r = cli.Run({"export", in, (cli.dir / "no" / "such" / "x.txt").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("書き込めませんでした"), std::string::npos) << r.err;
}

}  // namespace
