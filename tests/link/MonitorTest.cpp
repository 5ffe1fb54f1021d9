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
#include "link/SettingsImage.h"

namespace lmr::link {
namespace {

// What the monitor asked of the view, in order.
enum class Call { Rows, LiveIdle, Status, ModbusAdvance, ModbusRedraw, ModbusReset };

struct ViewRecorder final : MonitorView {
  void DrawNewRows() override {
    ++drawn;
    calls.push_back(Call::Rows);
  }
  void DrawLiveIdle(uint32_t idle) override {
    liveIdle.push_back(idle);
    calls.push_back(Call::LiveIdle);
  }
  void RefreshStatus() override {
    ++statusRefreshes;
    calls.push_back(Call::Status);
  }
  void RefreshFrame() override { ++frameRefreshes; }
  void Relayout() override {}
  void SetScrollEnabled(bool enabled) override { scrollEnabled = enabled; }
  void AdvanceModbusTracking(const ModbusRedraws& r) override {
    ++modbusAdvances;
    if (!r.Any()) return;
    calls.push_back(Call::ModbusRedraw);
    redraws.push_back(r);
    // The frame codes the view would paint the requested cells with now.
    std::array<uint32_t, 4> codes{};
    const int32_t idx[] = {r.sd[0], r.sd[1], r.rd[0], r.rd[1]};
    for (int i = 0; i < 4; ++i)
      codes[static_cast<std::size_t>(i)] = idx[i] < 0 ? 0 : store->ring[idx[i]].code >> 25 & 7;
    frameCodes.push_back(codes);
  }
  void ResetModbusTracking() override { calls.push_back(Call::ModbusReset); }
  void ReloadLogic() override {}
  void Invalidate() override {}
  int drawn = 0, statusRefreshes = 0, frameRefreshes = 0, modbusAdvances = 0;
  bool scrollEnabled = true;
  std::vector<uint32_t> liveIdle;
  std::vector<Call> calls;
  std::vector<ModbusRedraws> redraws;
  std::vector<std::array<uint32_t, 4>> frameCodes;  // SD pair, RD pair
  const capture::CaptureInfo* store = nullptr;      // the monitored capture
};

struct Monitoring {
  explicit Monitoring(const std::string& config, capture::AutoSaveSetup setup = {})
      : s(config), monitor(s.link, s.doc, view, setup) {
    view.store = &s.doc.captureInfo;
  }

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

// Changes the measurement settings the simulated instrument keeps (and so
// what a start reads from it).
template <typename Edit>
void EditInstrumentSettings(sim::VirtualAnalyzer& d, Edit edit) {
  const auto variant = d.TextDialect() ? ImageVariant::Text : ImageVariant::Framed;
  settings::MeasurementSettings s;
  s.ResetToDefaults(d.Config().model);
  if (auto it = d.memory.find(kImageGeneral); it != d.memory.end()) {
    ASSERT_TRUE(ApplyImageBlock(variant, kImageGeneral, it->second, s));
  }
  edit(s);
  d.memory[kImageGeneral] = ImageBlockData(variant, kImageGeneral, s);
}

// Connects, starts and runs until the instrument has ended the measurement.
void MeasureToTheEnd(Monitoring& m) {
  ASSERT_TRUE(m.s.Connect());
  ASSERT_TRUE(m.monitor.RequestStart());
  m.Run([&] { return m.s.link.runState == kRunMeasuring; }, 3000);
  ASSERT_EQ(m.s.link.runState, kRunMeasuring);
  m.Run([&] { return m.Stopped(); });
  ASSERT_TRUE(m.Stopped());
}

std::vector<uint32_t> StoreCodes(const capture::CaptureInfo& info) {
  std::vector<uint32_t> codes;
  for (int32_t i = 0; i <= info.last; ++i) codes.push_back(info.ring[i].code);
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
    EXPECT_EQ(dev.etc.oeCount, 0);  // nothing measured yet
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

TEST(MonitorTest, StatusCountsAreThoseOfTheRecordsReceived) {
  Monitoring m("model=220;liveTotal=3000;live=500");
  MeasureToTheEnd(m);
  const int before = m.view.statusRefreshes;
  m.Run([&] { return m.view.statusRefreshes > before; }, 3000);
  ASSERT_GT(m.view.statusRefreshes, before);
  std::array<int32_t, 7> expected{};
  for (uint32_t code : StoreCodes(m.s.doc.captureInfo)) {
    const uint32_t kind = code >> 28, byte = code >> 16 & 0xFF;
    if (kind == capture::kKindSdData || kind == capture::kKindSdError) ++expected[0];
    if (kind == capture::kKindRdData || kind == capture::kKindRdError) ++expected[1];
    if (kind == capture::kKindSdError || kind == capture::kKindRdError) ++expected[2 + byte];
  }
  const auto& etc = m.s.doc.captureInfo.device.etc;
  EXPECT_EQ((std::array<int32_t, 7>{etc.received1, etc.received2, etc.peCount, etc.feCount,
                                    etc.pfCount, etc.brCount, etc.oeCount}),
            expected);
  EXPECT_GT(expected[0] + expected[1], 2000);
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
  EXPECT_EQ(m.s.doc.captureInfo.ring[300].address, 0u);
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

// The simulated instrument ends every eighth record's frame with a mark of
// that record's direction (every 64th a bad frame). With eight records per
// block each block carries one mark, and the tick after it asks the view to
// redraw the two records the mark names: h1, h0 (ASCII) or h2, h1 (RTU) of
// that direction's four most recent data records.
TEST(MonitorTest, ModbusMarksReachTheViewAsRedrawRequests) {
  for (const bool rtu : {false, true}) {
    SCOPED_TRACE(rtu ? "RTU" : "ASCII");
    constexpr int64_t kRecords = 640;
    Monitoring m("model=220;protocol=4;live=8;liveTotal=" + std::to_string(kRecords));
    EditInstrumentSettings(m.s.device, [&](settings::MeasurementSettings& s) {
      s.modbusOptions = static_cast<uint16_t>((s.modbusOptions & ~3u) | (rtu ? 1u : 0u));
    });
    MeasureToTheEnd(m);
    const auto& info = m.s.doc.captureInfo;
    ASSERT_EQ(info.settings.protocol, settings::kModbus);
    ASSERT_EQ(info.settings.modbusOptions & 3, rtu ? 1 : 0);
    ASSERT_EQ(info.last + 1, kRecords);

    std::vector<ModbusRedraws> expected;
    std::vector<uint32_t> marks;
    // h0 newest; -1 where no record of the direction has come yet.
    std::array<std::array<int32_t, 4>, 2> h{{{-1, -1, -1, -1}, {-1, -1, -1, -1}}};
    for (int32_t k = 0; k < kRecords; ++k) {
      const uint32_t code = sim::MemoryRecord(m.s.device.Config().seed + 1, settings::kModbus,
                                              true, k);
      const std::size_t dir = code >> 28 == capture::kKindSdData ? 0 : 1;
      auto& hd = h[dir];
      hd = {k, hd[0], hd[1], hd[2]};
      if (k % 8 != 7) continue;
      ModbusRedraws r;
      const std::array<int32_t, 2> pair =
          rtu ? std::array<int32_t, 2>{hd[2], hd[1]} : std::array<int32_t, 2>{hd[1], hd[0]};
      (dir == 0 ? r.sd : r.rd) = pair;
      expected.push_back(r);
      marks.push_back(k % 64 == 63 ? kModbusBadFrame : kModbusGoodFrame);
    }
    ASSERT_EQ(m.view.redraws, expected);

    // The mark sits on exactly the two records named, whether or not records
    // of the other direction lie between them.
    int checked = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (expected[i].sd[0] < 0 && expected[i].rd[0] < 0) continue;
      const bool sd = expected[i].sd[0] >= 0;
      const auto& codes = m.view.frameCodes[i];
      EXPECT_EQ(codes[sd ? 0 : 2], marks[i]) << "mark " << i;
      EXPECT_EQ(codes[sd ? 1 : 3], marks[i]) << "mark " << i;
      ++checked;
    }
    EXPECT_GT(checked, 10);
    EXPECT_TRUE(std::count(marks.begin(), marks.end(), kModbusBadFrame) > 0);

    // The tracking starts over once per measurement, before its first tick,
    // and then advances on every measuring tick.
    ASSERT_FALSE(m.view.calls.empty());
    EXPECT_EQ(std::count(m.view.calls.begin(), m.view.calls.end(), Call::ModbusReset), 1);
    const auto reset = std::find(m.view.calls.begin(), m.view.calls.end(), Call::ModbusReset);
    EXPECT_LT(reset - m.view.calls.begin(),
              std::find(m.view.calls.begin(), m.view.calls.end(), Call::Rows) -
                  m.view.calls.begin());
    EXPECT_GT(m.view.modbusAdvances, static_cast<int>(expected.size()));
  }
}

// A second measurement starts with no mark left over from the first.
TEST(MonitorTest, StartingAMeasurementClearsPendingModbusMarks) {
  Monitoring m("model=220;protocol=4;live=8;liveTotal=64");
  m.monitor.decoder.marks.dir[1] = {{5, 4, 3, 2}, 2, {3, 4}};
  MeasureToTheEnd(m);
  ASSERT_FALSE(m.view.redraws.empty());
  // The first request names records of this measurement's first block.
  for (int32_t i : {m.view.redraws[0].sd[0], m.view.redraws[0].sd[1], m.view.redraws[0].rd[0],
                    m.view.redraws[0].rd[1]})
    EXPECT_LE(i, 7);
  EXPECT_NE(m.view.redraws[0].rd, (std::array<int32_t, 2>{3, 4}));
}

TEST(MonitorTest, TakingModbusRedrawsClearsThePendingMarks) {
  ModbusMarks marks;
  marks.dir[0] = {{9, 8, 7, 6}, 1, {7, 8}};
  marks.dir[1] = {{5, 4, 3, 2}, 0, {-1, -1}};
  const ModbusRedraws r = TakeModbusRedraws(marks);
  EXPECT_EQ(r.sd, (std::array<int32_t, 2>{7, 8}));
  EXPECT_EQ(r.rd, (std::array<int32_t, 2>{-1, -1}));
  EXPECT_EQ(marks.dir[0].state, 0);
  EXPECT_EQ(marks.dir[0].remembered, (std::array<int32_t, 2>{-1, -1}));
  // The history stays: the next mark of that direction still finds its records.
  EXPECT_EQ(marks.dir[0].history, (std::array<int32_t, 4>{9, 8, 7, 6}));
  EXPECT_FALSE(TakeModbusRedraws(marks).Any());
}

TEST(MonitorTest, NonModbusCapturesNeverAskForModbusRedraws) {
  for (const char* config :
       {"model=100;liveTotal=600;live=100", "model=220;protocol=0;liveTotal=600;live=100",
        "model=320;protocol=2;liveTotal=600;live=100",
        "model=220;protocol=3;liveTotal=600;live=100"}) {
    SCOPED_TRACE(config);
    Monitoring m(config);
    MeasureToTheEnd(m);
    EXPECT_EQ(m.s.doc.captureInfo.last + 1, 600);
    EXPECT_GT(m.view.drawn, 0);
    EXPECT_EQ(m.view.modbusAdvances, 0);
    EXPECT_EQ(std::count(m.view.calls.begin(), m.view.calls.end(), Call::ModbusReset), 0);
  }
}

// The instrument answers a data request with a status block once it has no
// more data; the view then shows its idle time after the last row, in
// continuous display with idle display on only. Data blocks never draw it.
TEST(MonitorTest, LiveIdleComesFromTheStatusBlockBetweenBlocks) {
  struct Case {
    int32_t model;
    int displayMode;
    int idleDisplay;
    bool drawn;
  };
  for (const Case& c : {Case{100, 0, 2, true}, Case{220, 0, 1, true}, Case{220, 1, 2, false},
                        Case{220, 0, 0, false}}) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " mode " << c.displayMode
                                    << " idle " << c.idleDisplay);
    // The instrument's status block reports 1234 records measured as an idle
    // time of 234.
    Monitoring m("model=" + std::to_string(c.model) + ";liveTotal=1234;live=200");
    EditInstrumentSettings(m.s.device, [&](settings::MeasurementSettings& s) {
      s.displayMode = c.displayMode;
      s.idleDisplay = c.idleDisplay;
    });
    MeasureToTheEnd(m);
    ASSERT_EQ(m.s.doc.settings.displayMode, c.displayMode);
    ASSERT_EQ(m.s.doc.settings.idleDisplay, c.idleDisplay);
    EXPECT_EQ(m.view.liveIdle, c.drawn ? std::vector<uint32_t>{234} : std::vector<uint32_t>{});
    const auto& calls = m.view.calls;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (calls[i] != Call::LiveIdle) continue;
      // Right after the status block's refresh, with every row drawn before.
      ASSERT_GT(i, 0u);
      EXPECT_EQ(calls[i - 1], Call::Status);
      EXPECT_EQ(std::find(calls.begin() + static_cast<std::ptrdiff_t>(i), calls.end(), Call::Rows),
                calls.end());
    }
    EXPECT_GT(m.view.drawn, 1);
  }
}

}  // namespace
}  // namespace lmr::link
