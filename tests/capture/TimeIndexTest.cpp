// Record times: character times, idle items, stamps and their jumps, damaged
// items, captures without a clock, the checkpoints and the texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/CaptureGenerator.h"
#include "capture/TimeIndex.h"
#include "search/RecordFixture.h"

namespace lmr::capture {
namespace {

using namespace lmr::test::rec;
using lmr::test::kFormat7E2;
using lmr::test::kFormat8N1;
using lmr::test::Line;
using lmr::test::Records;
using lmr::test::StoreFixture;

// One millisecond in nanoseconds, the unit every index time is held in.
constexpr int64_t kMs = 1000000;

class TimeIndexTest : public testing::Test {
 protected:
  // Settings are applied before the records are loaded, and Build reads both. Every lookup through
  // At depends on this Build having succeeded.
  void Load(const Line& line, const Records& r) {
    line.ApplyTo(store->info.settings);
    store->Load(r);
    ASSERT_TRUE(index.Build(store->info));
  }
  // The offset counts records from the oldest one in the capture, not ring indices.
  RecordTime At(int64_t offset) const { return index.TimeOf(store->info, offset); }

  std::unique_ptr<StoreFixture> store = std::make_unique<StoreFixture>();
  TimeIndex index;
};

// Character bits are the start bit, the data bits, parity if any, and the stop bits. 8N1 gives
// 1+8+1 = 10 bits, and 7E2 gives 1+7+1+2 = 11. A format whose fields are invalid is timed as 8N1.
// SPI, I2C, sync and a speed of 0 have no character time.
TEST(CharacterTime, BitsOfOneCharacterByProtocolAndFormat) {
  struct Case {
    int32_t protocol;
    uint16_t charFormat, modbusOptions;
    int32_t baud;
    int bits;  // 0: no character time
  };
  const Case cases[] = {
      {settings::kAsync, kFormat8N1, 0, 9600, 10},
      {settings::kAsync, kFormat7E2, 0, 9600, 11},
      {settings::kAsync, 8 | 1 << 4 | 3 << 6, 0, 9600, 11},  // odd parity
      {settings::kAsync, 8 | 1 << 4 | 4 << 6, 0, 9600, 11},  // multiprocessor bit
      {settings::kAsync, 7 | 1 << 4, 0, 9600, 9},
      {settings::kAsync, 5 | 3 << 4 | 7 << 6, 0, 9600, 10},  // repaired: 8N1
      {settings::kModbus, 0, 1, 19200, 11},                  // RTU, no parity: 2 stop bits
      {settings::kModbus, 0, 1 | 2 << 2, 19200, 11},         // RTU, even: 1 stop bit
      {settings::kModbus, 0, 0, 9600, 10},                   // ASCII, no parity
      {settings::kModbus, 0, 3 << 2, 9600, 10},              // ASCII, odd
      {settings::kSpi, kFormat8N1, 0, 100000, 0},
      {settings::kI2c, kFormat8N1, 0, 100000, 0},
      {settings::kSync, kFormat8N1, 0, 9600, 0},
      {settings::kAsync, kFormat8N1, 0, 0, 0},  // an old file that did not know the speed
  };
  for (const Case& c : cases) {
    settings::MeasurementSettings s;
    s.protocol = c.protocol;
    s.charFormat = c.charFormat;
    s.modbusOptions = c.modbusOptions;
    s.baudRate = c.baud;
    const auto frame = CharacterTime(s);
    if (c.bits == 0) {
      EXPECT_FALSE(frame.has_value()) << c.protocol << " " << c.baud;
      continue;
    }
    ASSERT_TRUE(frame.has_value()) << c.protocol << " " << c.charFormat;
    EXPECT_EQ(frame->bits, c.bits) << c.protocol << " " << c.charFormat << " " << c.modbusOptions;
    EXPECT_EQ(frame->baudRate, c.baud);
  }
  // 10 bits at 9600 bit/s: 1.0416666... ms; 11 bits: 1.1458333... ms.
  EXPECT_EQ((CharacterFrame{10, 9600}.Nanoseconds()), 1041667);
  EXPECT_EQ((CharacterFrame{11, 9600}.Nanoseconds()), 1145833);
  // Three characters are timed as a whole and rounded once: 30 bits at 9600 bit/s is exactly 3.125
  // ms, not 3 × 1041667.
  EXPECT_EQ((CharacterFrame{10, 9600}.Nanoseconds(3)), 3125000);
  // One bit is 104166.67 ns, rounded to 104167. This one-bit time is the tolerance that character
  // timing adds.
  EXPECT_EQ((CharacterFrame{10, 9600}.BitNanoseconds()), 104167);
}

// One row of the table: a record's offset and what its time must be.
struct Expect {
  int64_t offset;
  int64_t ns;
  int64_t toleranceNs;
  bool minimum;
  std::string text;  // TimeText: absolute where a stamp gave one
};

struct TimeCase {
  const char* name;
  Line line;
  Records records;
  std::vector<Expect> expect;
};

// The expected time two characters in is 2083333, not 2 × kChar8N1. Times are counted in
// characters and rounded once, while the tolerance stays a single bit.
const int64_t kBit9600 = 104167;
const int64_t kChar8N1 = 1041667;

std::vector<TimeCase> Cases() {
  return {
      {"9600 8N1, characters only",
       {},
       Records().Add({Sd('A'), Rd('B'), Sd('C')}),
       {{0, 0, kBit9600, false, "+0.0000"},
        {1, kChar8N1, kBit9600, false, "+0.0010"},
        {2, 2083333, kBit9600, false, "+0.0021"}}},
      {"9600 7E2, an error record takes its character time",
       {.charFormat = kFormat7E2},
       Records().Add({Sd('A'), SdErr(0), Rd('B'), Rd('C')}),
       {{1, 1145833, kBit9600, false, "+0.0011"}, {3, 3437500, kBit9600, false, "+0.0034"}}},
      {"idle in 1 ms: the gap lies before the next character",
       {},
       Records().Add(Sd('A')).Add(Idle(1, 12345)).Add(Sd('B')),
       {{1, kChar8N1, kBit9600, false, "+0.0010"},  // the idle head
        {3, kChar8N1, kBit9600, false, "+0.0010"},  // its last continuation
        {4, 12345 * kMs + kChar8N1, kMs + kBit9600, false, "+12.346"}}},
      {"idle in 10 ms",
       {},
       Records().Add(Sd('A')).Add(Idle(2, 5)).Add(Sd('B')),
       {{4, 50 * kMs + kChar8N1, 10 * kMs + kBit9600, false, "+0.05"}}},
      {"idle in 100 ms",
       {},
       Records().Add(Sd('A')).Add(Idle(3, 7)).Add(Sd('B')),
       {{4, 700 * kMs + kChar8N1, 100 * kMs + kBit9600, false, "+0.7"}}},
      {"idle in 0.1 ms, two items add their units",
       {},
       Records().Add(Sd('A')).Add(Idle(4, 3)).Add(Sd('B')).Add(Idle(4, 10)).Add(Sd('C')),
       {{4, 300000 + kChar8N1, 100000 + kBit9600, false, "+0.0013"},
        {8, 1300000 + 2083333, 200000 + kBit9600, false, "+0.0034"}}},
      {"an unreadable idle unit: a gap of unknown length",
       {},
       Records().Add(Sd('A')).Add(Idle(9, 500)).Add(Sd('B')),
       {{4, kChar8N1, kBit9600, true, "+0.0010"}}},
      {"idle recording off: every gap after a character is unknown",
       {.idleDisplay = 0},
       Records().Add({Sd('A'), Sd('B')}),
       {{0, 0, kBit9600, false, "+0.0000"}, {1, kChar8N1, kBit9600, true, "+0.0010"}}},
      {"stamp, idle, data: across midnight and the month's end",
       {},
       Records()
           .Add(StampRecords({.format = 2,
                              .month = 0x01,
                              .day = 0x31,
                              .hour = 0x23,
                              .minute = 0x59,
                              .second = 0x59,
                              .hundredths = 0x50}))
           .Add(Idle(4, 5000))
           .Add(Sd('A')),
       {{0, 0, kBit9600, false, "01-31 23:59:59.50"},
        {7, 500 * kMs, 100000 + kBit9600, false, "02-01 00:00:00.00"}}},
      {"a dated stamp into the new year",
       {},
       Records()
           .Add(StampRecords({.format = 1,
                              .year = 0x24,
                              .month = 0x12,
                              .day = 0x31,
                              .hour = 0x23,
                              .minute = 0x59,
                              .second = 0x59}))
           .Add(Idle(1, 2000))
           .Add(Sd('A')),
       {{7, 2000 * kMs, kMs + kBit9600, false, "2025-01-01 00:00:01"}}},
      {"time-only stamps count days from the first",
       {},
       Records()
           .Add(StampRecords({.format = 5, .hour = 0x23, .minute = 0x59, .second = 0x58}))
           .Add(Idle(1, 3000))
           .Add(Sd('A')),
       {{7, 3000 * kMs, kMs + kBit9600, false, "+1d 00:00:01.00"}}},
      {"a date-only stamp shows the date alone",
       {},
       Records()
           .Add(StampRecords({.format = 3, .year = 0x24, .month = 0x02, .day = 0x29}))
           .Add(Sd('A'))
           .Add(Sd('B')),
       {{5, kChar8N1, kBit9600, false, "2024-02-29"}}},
      {"stamps without a date take it from the time before; coarser ones keep it fine",
       {},
       Records()
           .Add(StampRecords({.format = 1, .year = 0x24, .month = 0x05, .day = 0x01, .hour = 0x12}))
           .Add(Idle(1, 1500))
           .Add(StampRecords({.format = 5, .hour = 0x12, .second = 0x01, .hundredths = 0x50}))
           .Add(Sd('A'))
           .Add(Idle(1, 2000))
           .Add(StampRecords({.format = 3, .year = 0x24, .month = 0x05, .day = 0x01}))
           .Add(Sd('B')),
       {{11, 1500 * kMs, kMs + kBit9600, false, "2024-05-01 12:00:01.50"},
        {19, 3500 * kMs + kChar8N1, 2 * kMs + kBit9600, false, "2024-05-01 12:00:03.50"}}},
      {"a damaged stamp leaves the time running from the good one",
       {},
       Records()
           .Add(StampRecords({.format = 4, .hour = 0x10, .minute = 0x00, .second = 0x00}))
           .Add(Idle(1, 1000))
           .Add(StampRecords({.format = 6, .hour = 0x11}))
           .Add(StampRecords({.format = 1, .year = 0x24, .month = 0x13, .day = 0x01}))
           .Add(StampRecords({.format = 4, .hour = 0x10, .minute = 0x6A}))
           .Add(Sd('A')),
       {{19, 1000 * kMs, kMs + kBit9600, false, "10:00:01"}}},
      {"SPI: no clock, only idle items advance time",
       {.protocol = settings::kSpi, .baud = 100000},
       Records().Add({Sd(1), Sd(2)}).Add(Idle(1, 5)).Add(Sd(3)),
       {{0, 0, 100000, false, "+0.0000"},
        {1, 0, 100000, true, "+0.0000"},
        {5, 5 * kMs, kMs + 100000, true, "+0.005"}}},
  };
}

// Each case reloads the fixture's store and rebuilds the index before its rows are checked.
TEST_F(TimeIndexTest, HandComputedTimes) {
  for (const TimeCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Load(c.line, c.records);
    for (const Expect& e : c.expect) {
      const RecordTime t = At(e.offset);
      EXPECT_EQ(t.relative.ns, e.ns) << e.offset;
      if (t.absolute) {
        // The absolute time runs on from its stamp as the relative time does.
        const RecordTime stamp = At(t.absolute->stampOffset);
        // An absolute time must lie as far from the stamp that gave it as the two relative times
        // do. In the midnight case the gap is 500 ms, from the 01-31 stamp at offset 0.
        EXPECT_EQ(t.absolute->time.ns - stamp.absolute->time.ns, e.ns - stamp.relative.ns);
      }
      EXPECT_EQ(t.relative.toleranceNs, e.toleranceNs) << e.offset;
      EXPECT_EQ(t.relative.minimum, e.minimum) << e.offset;
      EXPECT_EQ(TimeText(t), e.text) << e.offset;
    }
  }
}

// The second stamp either agrees with the first plus the recorded idle (2000 ms from 12:00:00
// gives 12:00:02), or it jumps. A jump sets clockSet, adds one to clockSets, and restarts the
// absolute time at the new stamp's value.
TEST_F(TimeIndexTest, StampsThatJumpRestartTheAbsoluteTimeAndAreFlagged) {
  auto stamp = [](uint32_t hour, uint32_t minute, uint32_t second) {
    return StampRecords({.format = 1,
                         .year = 0x24,
                         .month = 0x05,
                         .day = 0x01,
                         .hour = hour,
                         .minute = minute,
                         .second = second});
  };
  struct Case {
    const char* name;
    int32_t idleDisplay;
    Records records;
    bool clockSet;
    std::string after;  // the time of the last record
  };
  const Case cases[] = {
      {"in step", 1,
       Records().Add(stamp(0x12, 0, 0)).Add(Idle(1, 2000)).Add(stamp(0x12, 0, 2)).Add(Sd(1)), false,
       "2024-05-01 12:00:02"},
      {"backwards", 1,
       Records().Add(stamp(0x12, 0, 0)).Add(Idle(1, 1000)).Add(stamp(0x11, 0, 0)).Add(Sd(1)), true,
       "2024-05-01 11:00:00"},
      {"forwards", 1,
       Records().Add(stamp(0x12, 0, 0)).Add(Idle(1, 1000)).Add(stamp(0x12, 5, 0)).Add(Sd(1)), true,
       "2024-05-01 12:05:00"},
      // Gaps that were not recorded may explain any step forwards.
      {"forwards without idle recording", 0,
       Records().Add(stamp(0x12, 0, 0)).Add(Sd(1)).Add(stamp(0x12, 5, 0)).Add(Sd(2)), false,
       "2024-05-01 12:05:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load({.idleDisplay = c.idleDisplay}, c.records);
    // The last record is the data byte after the second stamp.
    const int64_t last = index.summary().records - 1;
    const RecordTime t = At(last);
    ASSERT_TRUE(t.absolute.has_value());
    EXPECT_EQ(t.absolute->clockSet, c.clockSet);
    EXPECT_EQ(index.summary().clockSets, c.clockSet ? 1 : 0);
    EXPECT_EQ(index.summary().stamps, 2);
    EXPECT_EQ(AbsoluteText(*t.absolute), c.after);
    // The relative time runs on through the stamps.
    EXPECT_GT(t.relative.ns, 0);
  }
}

// Records total 4 + 4 + 3 + 3 + 1 = 15. Stamp formats 0 and 15 are both counted as damaged. The
// idle with unit 0 counts only as unreadable, and the unit-2 idle counts as an item. Async
// characters still give time, but with no good stamp there is no absolute time.
TEST_F(TimeIndexTest, SummaryCountsItemsAndSaysWhetherThereIsTime) {
  Load({}, Records()
               .Add(StampRecords({.format = 0}))
               .Add(StampRecords({.format = 15}))
               .Add(Idle(0, 1))
               .Add(Idle(2, 1))
               .Add(Sd(1)));
  EXPECT_EQ(index.summary().records, 15);
  EXPECT_EQ(index.summary().damagedStamps, 2);
  EXPECT_EQ(index.summary().stamps, 0);
  EXPECT_EQ(index.summary().idleItems, 1);
  EXPECT_EQ(index.summary().unreadableIdle, 1);
  EXPECT_TRUE(index.HasTime());
  EXPECT_FALSE(At(14).absolute.has_value());

  // SPI and I2C without idle items or stamps have no time at all.
  for (int32_t protocol : {settings::kSpi, settings::kI2c}) {
    Load({.protocol = protocol, .baud = 100000}, Records().Add({Sd(1), Sd(2), Cond(1)}));
    EXPECT_EQ(index.base(), TimeBase::kIdleOnly);
    EXPECT_FALSE(index.HasTime()) << protocol;
  }
  // An old file without its speed: only its idle items count.
  Load({.baud = 0}, Records().Add({Sd(1), Sd(2)}).Add(Idle(1, 7)).Add(Sd(3)));
  EXPECT_EQ(index.base(), TimeBase::kIdleOnly);
  EXPECT_TRUE(index.HasTime());
  EXPECT_EQ(At(5).relative.ns, 7 * kMs);
  EXPECT_TRUE(At(5).relative.minimum);
}

// Records are: idle at 0–2, idle at 3–5, A at 6, idle at 7–9, B at 10. From A to B the span is 25
// × 0.1 ms plus A's character time. The span's tolerance covers only that 0.1 ms unit and one bit,
// while At(10) also carries the two 1 ms idles.
TEST_F(TimeIndexTest, SpanCarriesTheToleranceOfWhatLiesBetweenOnly) {
  Load({},
       Records().Add(Idle(1, 500)).Add(Idle(1, 500)).Add(Sd('A')).Add(Idle(4, 25)).Add(Sd('B')));
  const TimeValue span = index.Span(store->info, 6, 10);
  EXPECT_EQ(span.ns, 2500000 + kChar8N1);
  EXPECT_EQ(span.toleranceNs, 100000 + kBit9600);
  EXPECT_EQ(At(10).relative.toleranceNs, 2 * kMs + 100000 + kBit9600);
}

TEST_F(TimeIndexTest, WrappedRingWhoseFirstRecordIsInsideAnItem) {
  // The oldest records are the tail of an idle item whose head was overwritten.
  store->MakeWrapped(5);
  // Only the two continuation records of the idle item are stored, so the item is not counted, and
  // no time comes from it. A and the records before it sit at 0, and the next record sits one
  // character later.
  store->Put(6, {Idle(1, 4000)[1], Idle(1, 4000)[2], Sd('A')});
  store->Put(kCaptureCapacity - 3, StampRecords({.format = 4, .hour = 0x08}));
  store->Put(1, {Sd('B')});
  store->info.settings.baudRate = 9600;
  store->info.settings.charFormat = kFormat8N1;
  store->info.settings.idleDisplay = 1;
  ASSERT_TRUE(index.Build(store->info));
  EXPECT_EQ(index.summary().records, kCaptureCapacity);
  EXPECT_EQ(index.summary().idleItems, 0);
  EXPECT_EQ(At(0).relative.ns, 0);
  EXPECT_EQ(At(3).relative.ns, kChar8N1);
  // Index 1 lies at the far end of the ring; the checkpoints keep the walk short.
  const int64_t offsetOfB = kCaptureCapacity - 6 + 1;
  // The difference in recordsWalked is the work of this one lookup. It must not exceed one
  // checkpoint spacing.
  const int64_t before = index.recordsWalked();
  const RecordTime b = At(offsetOfB);
  EXPECT_LE(index.recordsWalked() - before, TimeIndex::kCheckpointSpacing);
  EXPECT_EQ(b.relative.ns, kChar8N1);
  ASSERT_TRUE(b.absolute.has_value());
  EXPECT_EQ(AbsoluteText(*b.absolute), "08:00:00");
}

// The capture runs three spacings plus 123 records, so lookups fall both in full checkpoint
// stretches and in the tail. One walker steps through every record, and each 997th offset plus the
// last is looked up through the index. Both ways must give the same times.
TEST(TimeIndexCheckpoints, LookUpsAgreeWithOneWalkAndABuildCanBeStopped) {
  auto info = std::make_unique<CaptureInfo>();
  GeneratorOptions o;
  o.records = 3 * TimeIndex::kCheckpointSpacing + 123;
  o.seed = 7;
  GenerateCapture(*info, o);
  TimeIndex index;
  ASSERT_TRUE(index.Build(*info));
  EXPECT_GT(index.summary().stamps, 0);
  EXPECT_GT(index.summary().idleItems, 0);

  TimeWalker walker(*info);
  int32_t i = info->first;
  for (int64_t offset = 0; offset < o.records; ++offset, i = NextIndex(i)) {
    // A record's time is its start, so it is read before Step moves past it. Reading it after Step
    // would put every record one behind.
    const RecordTime one = walker.TimeAt(i);
    walker.Step(i);
    if (offset % 997 != 0 && offset != o.records - 1) continue;
    const RecordTime looked = index.TimeOf(*info, offset);
    ASSERT_EQ(looked.relative.ns, one.relative.ns) << offset;
    ASSERT_EQ(looked.relative.toleranceNs, one.relative.toleranceNs) << offset;
    ASSERT_EQ(looked.absolute.has_value(), one.absolute.has_value()) << offset;
    if (one.absolute) {
      ASSERT_EQ(looked.absolute->time.ns, one.absolute->time.ns) << offset;
    }
  }

  TimeIndex::Control control;
  control.stop = true;
  // A build stopped by its control fails, leaves the index incomplete, and reports no records.
  EXPECT_FALSE(index.Build(*info, &control));
  EXPECT_FALSE(index.complete());
  EXPECT_EQ(index.summary().records, 0);
}

TEST(TimeTexts, DigitsFollowTheTolerance) {
  struct Case {
    int64_t toleranceNs;
    int decimals;
  };
  // Each power of ten in the tolerance drops one decimal from nine. 104167 ns has six digits and
  // gets 4 decimals, 10 ns gets 8, anything under 10 ns gets 9, and a second or more gets 0.
  for (const Case& c : {Case{0, 9}, Case{1, 9}, Case{9, 9}, Case{10, 8}, Case{104167, 4},
                        Case{1000000, 3}, Case{1104167, 3}, Case{10000000, 2}, Case{999999999, 1},
                        Case{kNsPerSecond, 0}, Case{kNsPerDay, 0}})
    EXPECT_EQ(DecimalsFor(c.toleranceNs), c.decimals) << c.toleranceNs;

  // Text is rounded to the tolerance's decimals, so 1.999999999 s shows as "+2.000". With a 2 s
  // tolerance, 3725 s stays whole seconds.
  EXPECT_EQ(RelativeText({1999999999, kMs, false}), "+2.000");
  EXPECT_EQ(RelativeText({1234567, 10 * kMs, false}), "+0.00");
  EXPECT_EQ(RelativeText({3725 * kNsPerSecond, 2 * kNsPerSecond, false}), "+3725");

  // In the dated epoch, day 0 is 2000-01-01. The 366 days of 2000 plus 30 more reach 2001-01-31,
  // and 23:59:59.996 rounds up to the next day.
  AbsoluteTime a;
  a.epoch = StampEpoch::kDated;
  a.time = {(366 + 30) * kNsPerDay + (23 * 3600 + 59 * 60 + 59) * kNsPerSecond + 996 * kMs,
            10 * kMs, false};
  // Rounding to the hundredths carries into the next day.
  EXPECT_EQ(AbsoluteText(a), "2001-02-01 00:00:00.00");
  // A date alone is the day the time falls in.
  a.time.toleranceNs = kNsPerDay;
  EXPECT_EQ(AbsoluteText(a), "2001-01-31");
  // Time-only stamps count days from the first stamp. One second before it falls on day −1, shown
  // as "-1d 23:59:59".
  a.epoch = StampEpoch::kTimeOnly;
  a.time = {-kNsPerSecond, kNsPerSecond, false};
  EXPECT_EQ(AbsoluteText(a), "-1d 23:59:59");
}

}  // namespace
}  // namespace lmr::capture
