// A live measurement with a faulty line gives exactly the records of the
// fault-free run: refused, damaged and missing data blocks are asked for
// again, and a gap in the instrument's addresses is reported, never hidden.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "SimExtra.h"
#include "SimLinkFixture.h"
#include "link/Monitor.h"

namespace lmr::link {
namespace {

struct NoView final : MonitorView {
  void DrawNewRows() override {}
  void DrawLiveIdle(uint32_t) override {}
  void RefreshStatus() override {}
  void RefreshFrame() override {}
  void Relayout() override {}
  void SetScrollEnabled(bool) override {}
  void AdvanceModbusTracking(const ModbusRedraws&) override {}
  void ResetModbusTracking() override {}
  void ReloadLogic() override {}
  void Invalidate() override {}
};

struct Live {
  explicit Live(const std::string& config) : s(config), monitor(s.link, s.doc, view, {}) {
    monitor.onRecordsLost = [this](const LostRecords& l) { reported.push_back(l); };
  }
  // Timer ticks a millisecond apart until `done` or `limit` ticks.
  template <typename Done>
  bool Run(Done done, int limit) {
    for (int i = 0; i < limit; ++i) {
      monitor.OnTimer();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  int64_t Records() const {
    const auto& info = s.doc.captureInfo;
    return info.Empty() ? 0 : info.last + 1;
  }
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> codes;
    for (int32_t i = 0; i <= s.doc.captureInfo.last; ++i)
      codes.push_back(s.doc.captureInfo.ring[i].code);
    return codes;
  }
  std::vector<uint32_t> Expected(int64_t n) const {
    const auto& info = s.doc.captureInfo;
    std::vector<uint32_t> codes;
    for (int64_t k = 0; k < n; ++k)
      codes.push_back(sim::MemoryRecord(s.device.Config().seed + 1, info.settings.protocol,
                                        info.wideRecords, k));
    return codes;
  }

  test::SimLink s;
  NoView view;
  CMonitor monitor;
  std::vector<LostRecords> reported;
};

struct FaultCase {
  const char* model;
  double nak, corrupt, silent;
};

class FaultedLive : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultedLive, GivesEveryRecordOfTheFaultFreeRun) {
  const FaultCase c = GetParam();
  constexpr int64_t kTotal = 12000;
  Live m(std::string(c.model) + ";seed=3;liveTotal=12000;live=300");
  ASSERT_TRUE(m.s.Connect());
  ASSERT_TRUE(m.monitor.RequestStart());
  ASSERT_TRUE(m.Run([&] { return m.s.link.runState == kRunMeasuring; }, 3000));
  // The faults hit every reply from the first data block on.
  m.s.device.Reconfigure([&](sim::SimConfig& config) {
    config.nak.rate = c.nak;
    config.corrupt.rate = c.corrupt;
    config.silent.rate = c.silent;
  });
  m.Run([&] { return m.Records() >= kTotal || m.s.link.monitorState == kMonitorFailed; }, 60000);
  ASSERT_NE(m.s.link.monitorState, kMonitorFailed);
  // A stop report the line lost leaves the stop to the user.
  m.s.device.Reconfigure([](sim::SimConfig& config) {
    config.nak.rate = config.corrupt.rate = config.silent.rate = 0;
  });
  m.monitor.RequestStop();
  ASSERT_TRUE(m.Run([&] { return m.s.link.runState == kRunStopped; }, 10000));
  // The faults did hit: blocks were asked for again.
  EXPECT_GT(m.s.device.CountOf("BB"), 0);
  EXPECT_TRUE(m.reported.empty());
  EXPECT_TRUE(m.monitor.lost.empty());
  EXPECT_EQ(m.Codes(), m.Expected(kTotal));
  EXPECT_TRUE(m.s.prompter.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rates, FaultedLive,
    ::testing::Values(FaultCase{"model=100", 0.05, 0, 0}, FaultCase{"model=100", 0, 0.05, 0},
                      FaultCase{"model=100", 0, 0, 0.03}, FaultCase{"model=100", 0.03, 0.03, 0.02},
                      FaultCase{"model=320", 0.05, 0, 0}, FaultCase{"model=320", 0, 0.05, 0},
                      FaultCase{"model=320", 0, 0, 0.03},
                      FaultCase{"model=320", 0.03, 0.03, 0.02}));

// The instrument refuses "BN" without moving on (a refusal, not a lost
// reply): the repeat request then brings the block taken last, which is not
// stored twice.
TEST(FaultedLiveTest, BlockSentAgainAfterARefusalIsNotStoredTwice) {
  Live m("model=220;liveTotal=3000;live=300");
  ASSERT_TRUE(m.s.Connect());
  ASSERT_TRUE(m.monitor.RequestStart());
  ASSERT_TRUE(m.Run([&] { return m.Records() >= 600; }, 5000));
  // Two refusals that come from the instrument itself: its state stays.
  m.s.device.inputHook = [refusals = 2](sim::VirtualAnalyzer&, std::string& input,
                                        std::vector<std::string>& replies) mutable {
    if (refusals == 0 || input.rfind("BN", 0) != 0) return false;
    --refusals;
    input.clear();
    replies.push_back(sim::VirtualAnalyzer::Terminated("NAK"));
    return true;
  };
  ASSERT_TRUE(m.Run([&] { return m.s.link.runState == kRunStopped; }, 20000));
  EXPECT_EQ(m.Codes(), m.Expected(3000));
  EXPECT_TRUE(m.reported.empty());
}

// A block the instrument no longer has: the next block's address shows the
// hole, and the program names it.
TEST(FaultedLiveTest, AMissingBlockIsReportedWithItsPlaceAndSize) {
  Live m("model=320;liveTotal=3000;live=300");
  ASSERT_TRUE(m.s.Connect());
  ASSERT_TRUE(m.monitor.RequestStart());
  ASSERT_TRUE(m.Run([&] { return m.Records() >= 600; }, 5000));
  // The instrument skips 300 records once: it answers "BN" with the block
  // after the next.
  m.s.device.inputHook = [skip = true](sim::VirtualAnalyzer& d, std::string& input,
                                       std::vector<std::string>&) mutable {
    if (!skip || input.rfind("BN", 0) != 0) return false;
    skip = false;
    sim::Extra(d).liveNext += 300;
    return false;
  };
  ASSERT_TRUE(m.Run([&] { return m.s.link.runState == kRunStopped; }, 20000));
  ASSERT_EQ(m.reported.size(), 1u);
  EXPECT_EQ(m.reported[0].count, 300u);
  EXPECT_GE(m.reported[0].after, 600);
  EXPECT_EQ(m.reported[0].address, static_cast<uint32_t>(m.reported[0].after));
  EXPECT_EQ(m.monitor.lost.size(), 1u);
  // Everything else arrived in order around the hole.
  auto expected = m.Expected(3000);
  const auto at = static_cast<std::ptrdiff_t>(m.reported[0].after);
  expected.erase(expected.begin() + at, expected.begin() + at + 300);
  EXPECT_EQ(m.Codes(), expected);
  EXPECT_EQ(LostRecordsMessage(m.reported[0]), "300 件のデータを受信できませんでした（" +
                                                   std::to_string(at) + " 件目の後、アドレス " +
                                                   fmt::format("{:08X}", at) + "）");
}

// The link fails while the instrument measures. Nothing polls any more, yet
// a stop is carried out: the instrument is asked once more, and the
// measurement ends with its records whether the instrument answers (the
// polling then resumes) or not (which is told).
TEST(FaultedLiveTest, AStopAfterTheLinkFailedEndsTheMeasurement) {
  for (bool answersAgain : {true, false}) {
    SCOPED_TRACE(answersAgain ? "the line answers again" : "the line stays silent");
    Live m("model=220;live=100");
    int ended = 0;
    m.monitor.onMeasurementEnded = [&] { ++ended; };
    ASSERT_TRUE(m.s.Connect());
    ASSERT_TRUE(m.monitor.RequestStart());
    ASSERT_TRUE(m.Run([&] { return m.Records() >= 300; }, 5000));
    m.s.device.Reconfigure([](sim::SimConfig& c) { c.silent.rate = 1.0; });
    ASSERT_TRUE(m.Run([&] { return m.s.link.monitorState == kMonitorFailed; }, 10000));
    EXPECT_EQ(m.s.prompter.Texts(), std::vector<std::string>{kMsgCommFailed});
    if (answersAgain) m.s.device.Reconfigure([](sim::SimConfig& c) { c.silent.rate = 0; });
    const int64_t records = m.Records();
    m.monitor.RequestStop();
    ASSERT_TRUE(m.Run([&] { return !m.monitor.Pending(); }, 100));
    EXPECT_EQ(m.s.link.runState, kRunStopped);
    EXPECT_EQ(m.Records(), records);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(m.s.prompter.messages.size(), answersAgain ? 1u : 2u);
    EXPECT_EQ(m.s.link.monitorState, answersAgain ? kMonitorIdle : kMonitorFailed);
    if (answersAgain) {
      EXPECT_EQ(m.s.device.runState, kRunStopped);
    }
    // A start asked for now is dropped with the failure message when the
    // link is still down.
    if (!answersAgain) {
      ASSERT_TRUE(m.monitor.RequestStart());
      ASSERT_TRUE(m.Run([&] { return !m.monitor.Pending(); }, 10));
      EXPECT_EQ(m.s.link.runState, kRunStopped);
      EXPECT_EQ(m.s.prompter.Texts(), std::vector<std::string>(3, kMsgCommFailed));
    }
  }
}

TEST(FaultedLiveTest, GapsAreSummedUpInOneMessage) {
  std::vector<LostRecords> gaps;
  for (uint32_t i = 0; i < 12; ++i) gaps.push_back({100 * i, 0x1000 * i, i + 1});
  const auto lines = [&](std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) text += '\n';
      text += LostRecordsMessage(gaps[i]);
    }
    return text;
  };
  EXPECT_EQ(LostRecordsSummary({gaps.begin(), gaps.begin() + 1}), LostRecordsMessage(gaps[0]));
  EXPECT_EQ(LostRecordsSummary({gaps.begin(), gaps.begin() + 10}), lines(10));
  EXPECT_EQ(LostRecordsSummary({gaps.begin(), gaps.begin() + 11}), lines(10) + "\nほか 1 箇所");
  EXPECT_EQ(LostRecordsSummary(gaps), lines(10) + "\nほか 2 箇所");
}

}  // namespace
}  // namespace lmr::link
