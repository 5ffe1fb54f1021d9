// Live monitoring against the simulated instrument: the idle and measuring
// cycles, the instrument ending the measurement, buffer overflow, trigger and
// periodic saves, and the failure after silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "SimExtra.h"
#include "SimLinkFixture.h"
#include "capture/AutoSave.h"
#include "capture/CaptureFile.h"
#include "link/Monitor.h"

namespace lmr::link {
namespace {

struct ViewRecorder final : MonitorView {
  void DrawNewRows() override { ++drawn; }
  void DrawLiveIdle(uint32_t idle) override { liveIdle.push_back(idle); }
  void RefreshStatus() override { ++statusRefreshes; }
  void RefreshFrame() override { ++frameRefreshes; }
  void Relayout() override {}
  void SetScrollEnabled(bool enabled) override { scrollEnabled = enabled; }
  void AdvanceModbusTracking() override {}
  void ResetModbusTracking() override {}
  void ReloadLogic() override {}
  void Invalidate() override {}
  int drawn = 0, statusRefreshes = 0, frameRefreshes = 0;
  bool scrollEnabled = true;
  std::vector<uint32_t> liveIdle;
};

struct Monitoring {
  explicit Monitoring(const std::string& config, capture::AutoSaveSetup setup = {})
      : s(config), monitor(s.link, s.doc, view, setup) {}

  // Runs timer ticks (a millisecond apart, as the reader delivers in real
  // time) until `done` or `limit` ticks; returns the ticks run.
  template <typename Done>
  int Run(Done done, int limit = 20000) {
    for (int i = 1; i <= limit; ++i) {
      monitor.OnTimer();
      if (done()) return i;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return limit;
  }
  bool Stopped() const { return s.link.runState == kRunStopped; }

  test::SimLink s;
  ViewRecorder view;
  CMonitor monitor;
};

std::vector<uint32_t> StoreCodes(const capture::CaptureInfo& info) {
  std::vector<uint32_t> codes;
  for (int32_t i = 0; i <= info.last; ++i) codes.push_back(capture::Ring()[i].code);
  return codes;
}

std::vector<uint32_t> LiveCodes(test::SimLink& s, int64_t n) {
  const auto& info = s.doc.captureInfo;
  std::vector<uint32_t> codes;
  for (int64_t k = 0; k < n; ++k)
    codes.push_back(
        sim::MemoryRecord(s.device.Config().seed + 1, info.settings.protocol, info.wideRecords, k));
  return codes;
}

TEST(MonitorTest, IdlePollingFillsTheStatusAndLines) {
  for (int32_t model : {100, 220}) {
    Monitoring m("model=" + std::to_string(model));
    ASSERT_TRUE(m.s.Connect());
    m.Run([&] { return m.view.statusRefreshes >= 3; }, 2000);
    EXPECT_GE(m.view.statusRefreshes, 3) << model;
    const auto& lines = m.s.doc.lineState;
    EXPECT_EQ(lines[capture::kLineStateSd], capture::kLineOff);  // "1"
    EXPECT_EQ(lines[capture::kLineStateRd], capture::kLineOn);   // "2"
    EXPECT_EQ(lines[capture::kLineStateRs], capture::kLineOff);
    EXPECT_EQ(lines[capture::kLineStateCi], capture::kLineOn);
    const auto& dev = m.s.doc.captureInfo.device;
    EXPECT_EQ(dev.timer.entries[2].currentValue, 1002);
    EXPECT_EQ(dev.counter.entries[3].currentValue, 2003);
    EXPECT_EQ(dev.etc.oeCount, 5);
    EXPECT_EQ(dev.etc.triggerCounts[7], 7);
    if (model != 100) {
      EXPECT_EQ(dev.voltage.entries[1].minimum, -3301);
      EXPECT_EQ(dev.voltage.entries[1].maximum, 3301);
      EXPECT_EQ(lines[capture::kLineStateExt4], capture::kLineOff);
    }
  }
}

TEST(MonitorTest, MeasurementEndedByTheInstrumentKeepsEveryRecordInOrder) {
  for (const char* config :
       {"model=100;liveTotal=5000;live=700", "model=320;protocol=2;liveTotal=6000;live=1000"}) {
    SCOPED_TRACE(config);
    Monitoring m(config);
    ASSERT_TRUE(m.s.Connect());
    ASSERT_TRUE(m.monitor.RequestStart());
    m.Run([&] { return m.s.link.runState == kRunMeasuring; }, 3000);
    ASSERT_EQ(m.s.link.runState, kRunMeasuring);
    EXPECT_FALSE(m.view.scrollEnabled);
    m.Run([&] { return m.Stopped(); });
    ASSERT_TRUE(m.Stopped());
    EXPECT_EQ(m.s.link.monitorState, kMonitorIdle);
    EXPECT_EQ(StoreCodes(m.s.doc.captureInfo), LiveCodes(m.s, m.s.device.Config().extra.liveTotal));
    EXPECT_GT(m.view.drawn, 0);
    EXPECT_EQ(m.s.device.runState, 11);
    EXPECT_TRUE(m.s.prompter.messages.empty());
  }
}

TEST(MonitorTest, OverflowAddsExactlyOneOverrunRecord) {
  Monitoring m("model=220;liveTotal=1000;live=100;overflow=300");
  ASSERT_TRUE(m.s.Connect());
  m.monitor.RequestStart();
  m.Run([&] { return m.s.link.runState == kRunMeasuring; }, 3000);
  m.Run([&] { return m.Stopped(); });
  ASSERT_TRUE(m.Stopped());
  auto codes = StoreCodes(m.s.doc.captureInfo);
  ASSERT_EQ(codes.size(), 1001u);
  EXPECT_EQ(codes[300], 0x30040000u);
  EXPECT_EQ(capture::Ring()[300].address, 0u);
  // Without it the store is exactly what the instrument measured.
  codes.erase(codes.begin() + 300);
  EXPECT_EQ(codes, LiveCodes(m.s, 1000));
}

TEST(MonitorTest, TriggerReportSavesItsRangeOnceTheDataArrived) {
  test::TempDir dir;
  capture::AutoSaveSetup setup;
  setup.folder = dir.path();
  Monitoring m("model=120;liveTotal=3000;live=200;trigger=1000", setup);
  m.monitor.options.autoSave = false;  // trigger saves need no periodic saving
  ASSERT_TRUE(m.s.Connect());
  m.monitor.RequestStart();
  m.Run([&] { return m.s.link.runState == kRunMeasuring; }, 3000);
  m.Run([&] { return m.Stopped(); });
  capture::WaitForAutoSave(m.s.doc.captureInfo);
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].filename().string().starts_with(capture::kAutoSavePrefixTrigger));
  // The instrument reported addresses 980..1020; the range starts on an item
  // head at or before 980 and ends at 1020 or one record further.
  capture::CaptureInfo saved;
  test::ScriptedPrompter p;
  auto r = capture::ReadCaptureFile(files[0], saved, p);
  EXPECT_GE(r.recordsRead, 41u);
  EXPECT_LE(r.recordsRead, 45u);
}

TEST(MonitorTest, TriggerSlotInUseIgnoresASecondReport) {
  capture::CaptureInfo info;
  TriggerSaveSlots slots;
  RecordTriggerRange(info, {2, 100, 200}, slots);
  RecordTriggerRange(info, {2, 300, 400}, slots);
  RecordTriggerRange(info, {9, 1, 2}, slots);  // no such trigger
  EXPECT_EQ(slots[2].start, 100);
  EXPECT_EQ(slots[2].end, 200);
  // The store has not reached the range yet: nothing is saved.
  int saves = 0;
  CheckTriggerSaves(info, slots, [&](int, int32_t, int32_t to) { return ++saves, to + 1; });
  EXPECT_EQ(saves, 0);
}

TEST(MonitorTest, TriggerRangeEndingOnAnIdleHeadIsSavedOneLonger) {
  capture::CaptureInfo info;
  for (uint32_t k = 0; k < 10; ++k)
    capture::Append(info, (k == 6 ? capture::kKindIdleHead : capture::kKindSdData) << 28, 500 + k);
  TriggerSaveSlots slots;
  RecordTriggerRange(info, {0, 502, 506}, slots);  // addresses 502..506 = indexes 2..6
  std::vector<std::pair<int32_t, int32_t>> saved;
  CheckTriggerSaves(info, slots, [&](int kind, int32_t from, int32_t to) {
    EXPECT_EQ(kind, 1);
    saved.emplace_back(from, to);
    return to + 1;
  });
  EXPECT_EQ(saved, (std::vector<std::pair<int32_t, int32_t>>{{2, 7}}));
  EXPECT_TRUE(slots[0].Free());
}

TEST(MonitorTest, StartWithAutomaticSavingNeedsItsFolder) {
  Monitoring m("model=120");
  m.monitor.options.autoSave = true;
  m.monitor.options.autoSaveFolder = "/nonexistent/lumarest";
  EXPECT_FALSE(m.monitor.RequestStart());
  EXPECT_FALSE(m.monitor.startRequested);
  EXPECT_EQ(m.s.prompter.Texts(), std::vector<std::string>{kMsgNoAutoSaveFolder});
}

TEST(MonitorTest, UnpluggedWhileIdleFailsOnceAfterFourRounds) {
  Monitoring m("model=120");
  ASSERT_TRUE(m.s.Connect());
  m.Run([&] { return m.view.statusRefreshes >= 1; }, 2000);
  m.s.device.Unplug();
  int ticks = m.Run([&] { return m.s.link.monitorState == kMonitorFailed; }, 2000);
  EXPECT_GE(ticks, 4 * 200 - 5);
  EXPECT_LE(ticks, 4 * 200 + 5);
  m.Run([] { return false; }, 50);  // stays idle afterwards
  EXPECT_EQ(m.s.prompter.Texts(), std::vector<std::string>{kMsgCommFailed});
  EXPECT_EQ(m.s.link.monitorState, kMonitorFailed);
}

TEST(MonitorTest, UnpluggedWhileMeasuringFailsOnce) {
  Monitoring m("model=220;live=100");
  ASSERT_TRUE(m.s.Connect());
  m.monitor.RequestStart();
  m.Run([&] { return m.s.doc.captureInfo.last >= 500; }, 5000);
  m.s.device.Unplug();
  m.Run([&] { return m.s.link.monitorState == kMonitorFailed; }, 2000);
  m.Run([] { return false; }, 50);
  EXPECT_EQ(m.s.prompter.Texts(), std::vector<std::string>{kMsgCommFailed});
  EXPECT_GE(m.s.doc.captureInfo.last, 500);
}

// A million records with periodic saving: the chunk files and the final
// capture each hold exactly what the instrument sent, in order.
TEST(MonitorTest, MillionRecordsWithPeriodicSavingLoseNothing) {
  test::TempDir dir;
  capture::AutoSaveSetup setup;
  setup.folder = dir.path();
  std::time_t clock = 1700000000;
  setup.now = [&clock] { return clock++; };  // every file its own second
  Monitoring m("model=120;liveTotal=1000000;live=60000", setup);
  m.monitor.options = {true, dir.path(), 1};  // 250,000 records per file
  ASSERT_TRUE(m.s.Connect());
  ASSERT_TRUE(m.monitor.RequestStart());
  m.Run([&] { return m.s.link.runState == kRunMeasuring; }, 3000);
  m.Run([&] { return m.Stopped(); });
  ASSERT_TRUE(m.Stopped());
  capture::WaitForAutoSave(m.s.doc.captureInfo);
  const auto expected = LiveCodes(m.s, 1000000);
  ASSERT_EQ(StoreCodes(m.s.doc.captureInfo), expected);
  auto final = dir / "final.VKD";
  ASSERT_TRUE(m.s.doc.SaveCapture(final));

  std::vector<std::filesystem::path> chunks;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().starts_with(capture::kAutoSavePrefixPeriodic))
      chunks.push_back(e.path());
  std::sort(chunks.begin(), chunks.end());
  EXPECT_EQ(chunks.size(), 4u);
  std::vector<uint32_t> joined;
  test::ScriptedPrompter p;
  for (const auto& f : chunks) {
    capture::CaptureInfo info;
    capture::ReadCaptureFile(f, info, p);
    auto codes = StoreCodes(info);
    joined.insert(joined.end(), codes.begin(), codes.end());
  }
  EXPECT_EQ(joined, expected);
  capture::CaptureInfo whole;
  capture::ReadCaptureFile(final, whole, p);
  EXPECT_EQ(StoreCodes(whole), expected);
}

}  // namespace
}  // namespace lmr::link
