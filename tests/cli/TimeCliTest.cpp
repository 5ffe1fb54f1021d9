// lumarest-cli's record times: `dump --time` and the time part of `info`.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "search/cli/CliRunner.h"

namespace {

using namespace lmr::test::rec;
using lmr::test::CliRunner;
using nlohmann::json;

class TimeCli : public ::testing::Test {
 protected:
  // The time column (after the last tab) of each dumped line.
  std::vector<std::string> Times(const std::vector<std::string>& args) {
    auto r = cli.Run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> times;
    std::istringstream s(r.out);
    // Without a tab, rfind gives npos and npos + 1 wraps to 0, so the whole line is taken.
    for (std::string l; std::getline(s, l);) times.push_back(l.substr(l.rfind('\t') + 1));
    return times;
  }
  json Time(const std::string& file) {
    auto r = cli.Run({"info", file});
    EXPECT_EQ(r.code, 0) << r.err;
    // Only the "time" object of info's JSON output is returned.
    return json::parse(r.out)["time"];
  }
  CliRunner cli;
};

// WriteCapture takes raw record codes, so the builder's codes are handed over.
std::vector<uint32_t> Codes(const lmr::test::Records& r) { return r.codes; }

TEST_F(TimeCli, DumpAndInfoShowStampedIdleAndCharacterTimes) {
  // Fields are read as BCD: 0x24 and hour 0x10 give "2024" and "10:00:00". Each stamp adds six
  // records: 18 = 6 plain records + 2 × 6.
  auto stamp = [](uint32_t hour) {
    return StampRecords({.format = 1, .year = 0x24, .month = 0x06, .day = 0x01, .hour = hour});
  };
  const std::string in = cli.WriteCapture("t.VKD",
                                          Codes(lmr::test::Records()
                                                    .Add({Sd('A'), Rd('B')})
                                                    .Add(Idle(1, 250))
                                                    .Add(stamp(0x10))
                                                    .Add(Sd('C'))
                                                    .Add(Idle(3, 20))
                                                    .Add(stamp(0x09))
                                                    .Add(Sd('D'))),
                                          [](auto& s) {
                                            // At 9600 bit/s a character of 10 bits takes
                                            // 0.001041667 s. With idle items recorded, times are
                                            // exact rather than lower bounds.
                                            s.baudRate = 9600;
                                            s.idleDisplay = 1;
                                            s.timeStampDisplay = 1;
                                          });
  const std::vector<std::string> times = Times({"dump", in, "--time"});
  // 'A', 'B' and the idle item take 0 to 2, the first stamp 3 to 8, 'C' 9, the second idle item
  // 10, the second stamp 11 to 16, and 'D' 17.
  ASSERT_EQ(times.size(), 18u);
  EXPECT_EQ(times[0], "+0.0000");
  EXPECT_EQ(times[1], "+0.0010");
  EXPECT_EQ(times[2], "+0.0021");  // the idle item: its gap comes after it
  EXPECT_EQ(times[5], "2024-06-01 10:00:00");
  EXPECT_EQ(times[9], "2024-06-01 10:00:00");
  // The stamp an hour back restarts the absolute time and is flagged.
  EXPECT_EQ(times[13], "2024-06-01 09:00:00 clock-set");
  EXPECT_EQ(times[17], "2024-06-01 09:00:00");
  // A later start gives the same times.
  const std::vector<std::string> part = Times({"dump", in, "--time", "--from", "9"});
  EXPECT_EQ(part, std::vector<std::string>(times.begin() + 9, times.end()));

  const json t = Time(in);
  SCOPED_TRACE(t.dump());
  EXPECT_EQ(t["first"], "+0.0000");
  EXPECT_EQ(t["last"], "2024-06-01 09:00:00");
  // 0.25 s and 2 s of idle and three characters, each idle item adding its unit.
  EXPECT_EQ(t["duration"], "2.3");
  // Idle was recorded, so the duration is exact.
  EXPECT_EQ(t["durationAtLeast"], false);
  EXPECT_EQ(t["stamps"], 2);
  EXPECT_EQ(t["clockSets"], 1);
  EXPECT_EQ(t["characterTime"]["bits"], 10);
  // 10 bits / 9600 bit/s = 0.001041667 s.
  EXPECT_EQ(t["characterTime"]["seconds"], "0.001041667");
}

TEST_F(TimeCli, CapturesWithoutTimeSaySoAndPrintNoZeros) {
  struct Case {
    const char* name;
    int32_t protocol;
    int32_t baud;
  };
  // SPI and I2C give no character time, and ASYNC with baud 0 has no speed, so none of the three
  // yields a time.
  const Case cases[] = {{"SPI", lmr::settings::kSpi, 100000},
                        {"I2C", lmr::settings::kI2c, 100000},
                        {"ASYNC of an unknown speed", lmr::settings::kAsync, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = cli.WriteCapture("n.VKD", {Sd(1), Sd(2), Sd(3)}, [&](auto& s) {
      s.protocol = c.protocol;
      s.baudRate = c.baud;
    });
    auto r = cli.Run({"dump", in, "--time"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("no time"), std::string::npos) << r.err;
    // One "-" per record, never a zero.
    EXPECT_EQ(Times({"dump", in, "--time"}), (std::vector<std::string>{"-", "-", "-"}));
    const json t = Time(in);
    // The keys are omitted rather than filled with zeros, and a note explains why.
    EXPECT_FALSE(t.contains("first"));
    EXPECT_FALSE(t.contains("duration"));
    EXPECT_NE(t["note"].get<std::string>().find("no time"), std::string::npos);
  }
}

TEST_F(TimeCli, AnEmptyCaptureHasNoTimeEither) {
  const json t = Time(cli.WriteCapture("e.VKD", {}));
  EXPECT_FALSE(t.contains("first"));
  EXPECT_EQ(t["note"], "no time: the capture holds no records");
  // Written under the same name again; the dump of an empty capture prints nothing and still exits
  // 0.
  auto r = cli.Run({"dump", cli.WriteCapture("e.VKD", {}), "--time"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
}

TEST_F(TimeCli, WithoutIdleRecordingTimesAreLowerBounds) {
  const std::string in = cli.WriteCapture("c.VKD", {Sd('A'), Rd('B'), Sd('C')}, [](auto& s) {
    s.baudRate = 19200;
    s.idleDisplay = 0;
  });
  // Without idle items only character time is known: 10 bits / 19200 = 0.00052 s per character.
  // Later records are therefore ">=" bounds, while the first is the origin.
  EXPECT_EQ(Times({"dump", in, "--time"}),
            (std::vector<std::string>{"+0.00000", ">=+0.00052", ">=+0.00104"}));
  const json t = Time(in);
  EXPECT_EQ(t["duration"], "0.00104");
  EXPECT_EQ(t["durationAtLeast"], true);
}

}  // namespace
