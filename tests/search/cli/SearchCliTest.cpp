// lumarest-cli search: criteria on the command line, hits on standard
// output, messages and exit codes.
#include <gtest/gtest.h>

#include "search/cli/CliRunner.h"

namespace {

using namespace lmr::test::rec;
using lmr::test::CliRunner;
using lmr::test::Records;

class SearchCli : public ::testing::Test {
 protected:
  CliRunner cli;
};

// Records sit at index 0 SD 41, 1 SD 41, 2 SD 42, 3 RD 41, 4 an SD error of kind 1, 5 RD 42, 6 to
// 8 the idle item, 9 to 12 a stamp for 2026-12-13 12:00:00 and 13 SD 80. Each hit prints its first
// and last index and its kind.
TEST_F(SearchCli, HitsOfEveryCriterionKind) {
  Records r;
  r.Add(Sd(0x41))
      .Add(Sd(0x41))
      .Add(Sd(0x42))
      .Add(Rd(0x41))
      .Add(SdErr(1))
      .Add(Rd(0x42))
      .Add(Idle(1, 20))
      .Add(StampRecords({1, 0x26, 0x12, 0x13, 0x12, 0x00, 0x00}))
      .Add(Sd(0x80));
  const std::string in = cli.WriteCapture("in.VKD", r.codes);
  // The RD hit spans 3 to 5, passing over the SD error at 4. Forward from 1 skips the hit at 1,
  // backward from 5 skips the hit ending at 5, and equal time bounds still match the stamp.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--bytes", "41 42"}, "1 2 SD\n"},
      {{"--bytes", "41 42", "--all"}, "1 2 SD\n3 5 RD\n"},
      {{"--bytes", "41 42", "--all", "--backward"}, "3 5 RD\n1 2 SD\n"},
      {{"--bytes", "41 42", "--from", "1"}, "3 5 RD\n"},
      {{"--bytes", "41 42", "--from", "5", "--backward"}, "1 2 SD\n"},
      {{"--bytes", "42 !FE"}, "2 4 SD\n"},
      {{"--bytes", "m2", "--mask", "2=80/00"}, "13 13 SD\n"},
      {{"--bytes", "r0 r0", "--range", "0=41:"}, "0 1 SD\n"},
      {{"--bytes", "r0 r0", "--range", "0=:41"}, "0 1 SD\n"},
      {{"--errors", "FE"}, "4 4 ERROR\n"},
      {{"--idle-min", "0.02"}, "6 8 IDLE\n"},
      {{"--idle-max", "0.02", "--all"}, "6 8 IDLE\n"},
      {{"--time-from", "2026-12-13 12:00:00", "--time-to", "2026-12-13 12:00:00"}, "9 12 TIME\n"},
      {{"--time-from", "2026-12-13 00:00:00"}, "9 12 TIME\n"},
  };
  for (const auto& tc : cases) {
    // Each case runs search on the capture with its own arguments appended.
    std::vector<std::string> args = {"search", in};
    args.insert(args.end(), tc.args.begin(), tc.args.end());
    auto result = cli.Run(args);
    EXPECT_EQ(result.code, 0) << tc.args[1] << ": " << result.err;
    EXPECT_EQ(result.out, tc.out) << tc.args[0] << " " << tc.args[1];
  }
}

// The capture holds SD 41 at 0 and an idle item of value 5 at 1 to 3. Exit 1 means no hit or no
// usable criterion, exit 2 a refused command line, with nothing on standard output either way.
TEST_F(SearchCli, NothingFoundAndRefusedCriteria) {
  const std::string in = cli.WriteCapture("in.VKD", Records().Add(Sd(0x41)).Add(Idle(1, 5)).codes);
  // An idle bound of 0 or non-numeric text converts to 0 units, so it is reported like unset
  // criteria.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;  // start of standard error
  } cases[] = {
      {{"--bytes", "43"}, 1, "指定されたデータがありません\n"},
      {{"--idle-min", "21"}, 1, "指定されたデータがありません\n"},
      {{"--idle-min", "0"}, 1, "検索データが設定されていません\n"},
      {{"--idle-min", "abc"}, 1, "検索データが設定されていません\n"},
      {{"--bytes", "4G"}, 2, "not a cell"},
      {{"--bytes", "41", "--errors", "PE"}, 2, "give exactly one criterion"},
      {{}, 2, "give exactly one criterion"},
      {{"--errors", "XY"}, 2, "not an error kind"},
      {{"--mask", "0=01/02", "--errors", "PE"}, 2, "--mask and --range belong to --bytes"},
      {{"--time-from", "yesterday"}, 2, "a date and time is"},
      {{"--bytes", "41", "--from", "-2"}, 2, "--from must lie between"},
  };
  for (const auto& tc : cases) {
    std::vector<std::string> args = {"search", in};
    args.insert(args.end(), tc.args.begin(), tc.args.end());
    auto result = cli.Run(args);
    EXPECT_EQ(result.code, tc.code) << result.err;
    // Only the start of standard error is compared.
    EXPECT_EQ(result.err.substr(0, tc.err.size()), tc.err) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // A missing capture file also exits with 1 and some message.
  auto missing = cli.Run({"search", (cli.dir / "none.VKD").string(), "--bytes", "41"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err, "");
}

}  // namespace
