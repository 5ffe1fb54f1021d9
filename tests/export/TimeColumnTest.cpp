// The time option of an export: the time of each block's or row's first
// record before its first line, in both layouts, text and CSV.
#include <string>
#include <vector>

#include "export/ExportFixture.h"

namespace lmr::exporter::test {
namespace {

// The file with the option is the file without it, each group of lines (up
// to its empty line) led by its time on the first line and by blanks or an
// empty field on the others.
void ExpectTimes(const Lines& without, const Lines& with, bool csv,
                 const std::vector<std::string>& times) {
  ASSERT_EQ(with.size(), without.size());
  size_t group = 0;
  bool first = true;
  for (size_t k = 0; k < with.size(); ++k) {
    if (without[k].empty()) {
      EXPECT_EQ(with[k], "") << k;
      ++group;
      first = true;
      continue;
    }
    ASSERT_LT(group, times.size()) << k;
    const std::string time = first ? times[group] : std::string();
    const std::string lead =
        csv ? time + "," : time + std::string(time.size() < 29 ? 29 - time.size() : 0, ' ') + " ";
    EXPECT_EQ(with[k], lead + without[k]) << k;
    first = false;
  }
  EXPECT_EQ(group, times.size());
}

ExportOptions Opts(int time) {
  ExportOptions o;
  o.lineLength = 10;
  o.time = time;
  return o;
}

Records TenThenIdleThenTwo() {
  Records r;
  for (int k = 0; k < 10; ++k) r.Add(Sd(static_cast<uint8_t>(0x30 + k)));
  return r.Add(Idle(1, 1500)).Add({Rd(0x41), Rd(0x42)});
}

TEST(ExportTimes, EveryLayoutLeadsEachBlockOrRowWithItsFirstRecordsTime) {
  struct Case {
    const char* name;
    int displayMode;
    bool csv;
    int start;
    std::vector<std::string> times;
  };
  // 9600 8N1: ten characters take 10.4167 ms; the idle item lies before the
  // characters after it, so the row it opens starts before its gap.
  const Case cases[] = {
      {"continuous text", 0, false, 1, {"+0.0000", "+0.0104"}},
      {"continuous CSV", 0, true, 1, {"+0.0000", "+0.0104"}},
      {"frame text", 1, false, 1, {"+0.0000", "+0.0104"}},
      {"frame CSV", 1, true, 1, {"+0.0000", "+0.0104"}},
      // A later start counts from the capture's first record all the same.
      {"continuous from record 4", 0, false, 4, {"+0.0031", "+1.510"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportFixture f(CaptureSetup{.idleDisplay = 1, .displayMode = c.displayMode});
    f.store.info.settings.baudRate = 9600;
    f.Load(TenThenIdleThenTwo());
    ExportOptions off = Opts(0), on = Opts(1);
    off.startPosition = on.startPosition = c.start;
    const Lines without = f.Body(off, c.csv);
    ExpectTimes(without, f.Body(on, c.csv), c.csv, c.times);
  }
}

TEST(ExportTimes, AbsoluteAfterAStampAndBlankWithoutAnyTime) {
  ExportFixture f(CaptureSetup{.idleDisplay = 1, .timeStampDisplay = 1});
  f.store.info.settings.baudRate = 9600;
  Records r;
  r.Add({Sd(1), Sd(2)});
  r.Add(StampRecords({.format = 1,
                      .year = 0x24,
                      .month = 0x03,
                      .day = 0x15,
                      .hour = 0x09,
                      .minute = 0x30,
                      .second = 0x00}));
  for (int k = 0; k < 10; ++k) r.Add(Rd(static_cast<uint8_t>(k)));
  f.Load(r);
  ExpectTimes(f.Body(Opts(0), true), f.Body(Opts(1), true), true,
              {"+0.0000", "2024-03-15 09:30:00"});

  // SPI without idle items or stamps: the column is there, the times are not.
  ExportFixture spi(CaptureSetup{.protocol = settings::kSpi});
  spi.Load({Sd(1), Sd(2), Sd(3)});
  for (bool csv : {false, true})
    ExpectTimes(spi.Body(Opts(0), csv), spi.Body(Opts(1), csv), csv, {""});
}

}  // namespace
}  // namespace lmr::exporter::test
