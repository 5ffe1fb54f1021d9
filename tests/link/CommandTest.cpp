// The command sequences against the simulated instrument: connecting and
// disconnecting for every model, the settings exchange, the small commands,
// and the repeats when replies are refused, damaged or missing.
#include <gtest/gtest.h>

#include "LinkFixture.h"
#include "link/ConnectSequence.h"
#include "link/SettingsImage.h"

namespace lmr::test {
namespace {

using namespace lmr::link;
using settings::MeasurementSettings;

// Parameterised by model code, so the whole connect and disconnect runs once for each model listed
// at the instantiation.
class ConnectTest : public SimLinkTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ConnectTest, ConnectsReadsTheInstrumentAndDisconnects) {
  const int32_t model = GetParam();
  Start(Model(model));
  Device().runState = kRunMeasuring;  // the instrument was left measuring
  capture::CLumarestDoc doc(prompter);
  // The document starts as a different model with a baud rate of 1234, so the test can show that
  // the instrument's settings replace both.
  doc.settings.ResetToDefaults(settings::kModel12A);
  doc.settings.baudRate = 1234;

  const ConnectResult result = Connect(doc, Link());
  // gtest evaluates the streamed text only when the expectation fails, so front() is never called
  // on an empty list.
  EXPECT_TRUE(prompter.messages.empty()) << prompter.Texts().front();
  EXPECT_TRUE(result.connected && result.versionRead && result.settingsRead && result.newCapture);
  EXPECT_EQ(Link().remoteMode, 1);
  EXPECT_EQ(Link().monitorState, kMonitorIdle);
  // Connect stops the measurement it found running, on the link and on the instrument alike.
  EXPECT_EQ(Link().runState, kRunStopped);
  EXPECT_EQ(Device().runState, kRunStopped);
  EXPECT_EQ(Link().ReadMode(), kReadFixed);
  EXPECT_EQ(Link().modelCode, model);
  EXPECT_EQ(result.firmwareVersion, 10205);
  EXPECT_TRUE(doc.holdsData);
  // The instrument's settings replace the document's and become the capture's.
  EXPECT_EQ(doc.settings.model, model);
  EXPECT_EQ(doc.settings.baudRate, 9600);
  EXPECT_EQ(doc.captureInfo.settings.model, model);
  EXPECT_EQ(doc.captureInfo.settings.baudRate, 9600);
  // The capture itself holds no records, although holdsData is set and the title stays the
  // untitled one.
  EXPECT_TRUE(doc.captureInfo.Empty());
  EXPECT_EQ(doc.Title(), capture::kUntitled);

  // Received() lists the commands in the order the instrument got them. The first five are fixed.
  const auto received = Device().Received();
  ASSERT_GE(received.size(), 5u);
  EXPECT_EQ(received[0], "ENW01");
  EXPECT_EQ(received[1], "PGR");
  EXPECT_EQ(received[2], "PSW0B");
  EXPECT_EQ(received[3], "VER");
  // Model 100 reads with a shorter argument and sends 27 read commands, where the other models
  // send 31.
  EXPECT_EQ(received[4], model == 100 ? "SRE0000" : "SRE00000000");
  EXPECT_EQ(Device().CountOf("SRE"), model == 100 ? 27 : 31);

  // Disconnect sends ENW00 last, closes the link and clears remote mode, but it keeps modelCode.
  EXPECT_EQ(Disconnect(Link()), DisconnectResult::Disconnected);
  EXPECT_EQ(Device().Received().back(), "ENW00");
  EXPECT_FALSE(Device().remote);
  EXPECT_FALSE(Link().IsOpen());
  EXPECT_EQ(Link().remoteMode, 0);
  EXPECT_EQ(Link().monitorState, kMonitorDisconnected);
  EXPECT_EQ(Link().modelCode, model) << "the last model is kept after disconnecting";
}

INSTANTIATE_TEST_SUITE_P(EveryModel, ConnectTest, ::testing::Values(100, 120, 220, 320),
                         ::testing::PrintToStringParamName());

TEST_F(SimLinkTest, ConnectIsRefusedAwayFromTheStartUpScreen) {
  sim::SimConfig config;
  // A screen other than the start-up one stops the connect before remote mode is entered. The
  // refusal message has its own caption and icon.
  config.screen = 0x15;
  Start(config);
  capture::CLumarestDoc doc(prompter);
  const ConnectResult result = Connect(doc, Link());
  EXPECT_FALSE(result.connected);
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(prompter.messages[0].text, kMsgSwitchToStartScreen);
  EXPECT_EQ(prompter.messages[0].caption, "Error");
  EXPECT_EQ(prompter.messages[0].icon, platform::Icon::Information);
  EXPECT_EQ(Link().screenState, 20);
  EXPECT_FALSE(Device().remote);
  EXPECT_EQ(Link().remoteMode, 0);
  EXPECT_FALSE(Link().IsOpen());
  EXPECT_FALSE(doc.holdsData);
  // The read mode is back to fixed even though the connect was refused.
  EXPECT_EQ(Link().ReadMode(), kReadFixed);
}

// A step after remote mode that fails (each of its answers refused) fails
// the connect: one failure message, remote mode left again on the
// instrument too, and the document as it was.
TEST_F(SimLinkTest, ConnectFailingAfterRemoteModeLeavesIt) {
  // Each step is refused in its own pass, with the simulator started afresh each time.
  for (const char* refused : {"PSW", "VER", "SRE"}) {
    SCOPED_TRACE(refused);
    Start(Model(220));
    // Messages from the previous pass are cleared, so each pass sees only one message.
    prompter.messages.clear();
    // The hook swallows any command starting with the refused prefix and answers it with a
    // terminated NAK. Returning false passes every other command to the normal handling.
    Device().inputHook = [refused](sim::VirtualAnalyzer&, std::string& input,
                                   std::vector<std::string>& replies) {
      if (!input.starts_with(refused)) return false;
      input.clear();
      replies.push_back(sim::VirtualAnalyzer::Terminated("NAK"));
      return true;
    };
    capture::CLumarestDoc doc(prompter);
    doc.settings.baudRate = 1234;
    const ConnectResult result = Connect(doc, Link());
    // The hook is removed as soon as Connect returns, so it refuses nothing afterwards.
    Device().inputHook = nullptr;
    EXPECT_FALSE(result.connected);
    EXPECT_FALSE(result.newCapture);
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{kMsgCommFailed});
    EXPECT_EQ(Link().remoteMode, 0);
    EXPECT_EQ(Link().monitorState, kMonitorDisconnected);
    EXPECT_FALSE(Device().remote);
    // Even on failure, the last command the instrument got is the one that leaves remote mode.
    EXPECT_EQ(Device().Received().back(), "ENW00");
    EXPECT_FALSE(Link().IsOpen());
    EXPECT_EQ(Link().ReadMode(), kReadFixed);
    EXPECT_FALSE(doc.holdsData);
    // The document's baud rate is still 1234 because no settings were applied to it.
    EXPECT_EQ(doc.settings.baudRate, 1234);
  }
}

TEST_F(SimLinkTest, ConnectWithoutAnInstrument) {
  Start();
  Device().Unplug();
  capture::CLumarestDoc doc(prompter);
  EXPECT_FALSE(Connect(doc, Link()).connected);
  // With no instrument, two messages appear in order: the missing-analyzer warning, then the
  // communication failure.
  EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{kMsgNoAnalyzer, kMsgCommFailed}));
  EXPECT_EQ(prompter.messages[0].caption, "確認");
  EXPECT_EQ(prompter.messages[0].icon, platform::Icon::Warning);
  EXPECT_EQ(Link().remoteMode, 0);
}

TEST_F(SimLinkTest, DisconnectIsRefusedWhileMeasuring) {
  struct Case {
    bool closing;
    std::string text;
    std::string caption;
  };
  // Case.closing picks the message. A disconnect gets an error, while closing the program gets a
  // confirmation with another text.
  for (const Case& c : {Case{false, kMsgCannotDisconnectWhileRunning, "Error"},
                        Case{true, kMsgCannotCloseWhileRunning, "確認"}}) {
    Start();
    EnterRemote();
    // The refusal depends only on the link's own run state. The instrument is not set to
    // measuring.
    Link().runState = kRunMeasuring;
    prompter.messages.clear();
    EXPECT_EQ(Disconnect(Link(), c.closing), DisconnectResult::Refused);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, c.text);
    EXPECT_EQ(prompter.messages[0].caption, c.caption);
    // Nothing that leaves remote mode was sent: the instrument stays remote and the link stays
    // open.
    EXPECT_TRUE(Device().remote);
    EXPECT_TRUE(Link().IsOpen());
  }
}

// Settings that differ from the defaults in every field the image carries.
void MutateCommon(MeasurementSettings& s) {
  s.baudRate = 115200;
  s.charFormat = 0x0257;  // 7 data bits, 1 stop bit, odd parity, straight
  s.idleDisplay = 2;
  s.timeStampDisplay = 5;
  s.lineCorrelation = 1;
  s.lineDrawStyle = 1;
  s.displayMode = 1;
  s.keyMode = 1;
  s.charSize = 1;
  s.backlightOff = 30;
  s.frameGapTime = 777;
  s.frameCodes[1] = {1, 0x0D, 0};
  s.frameCodes[3] = {1, 0x0A, 0};
  // autoStart alternates -1 and 0 while resetAtStart alternates 0 and -1, so a field moved between
  // entries or between the two arrays breaks equality.
  for (int k = 0; k < 4; ++k) {
    s.timers[k].setValue = 1000 * (k + 1);
    s.timers[k].unit = static_cast<int16_t>(k);
    s.timers[k].autoStart = k % 2 == 0 ? -1 : 0;
    s.counters[k].setValue = 99 + k;
    s.counters[k].resetAtStart = k % 2 == 0 ? 0 : -1;
  }
  // Every field of a trigger differs by index. The slots pattern[15], masks[2] and ranges[3] make
  // sure later array positions are exchanged too.
  for (int k = 0; k < 8; ++k) {
    auto& t = s.triggers[k];
    t.enabled = 0xFF;
    t.condition = static_cast<uint8_t>(k % 6);
    t.action = static_cast<uint8_t>(k);
    // 0x80 >> k gives one bit per trigger: 0x80 for the first down to 0x01 for the eighth.
    t.errorMask = static_cast<uint8_t>(0x80 >> k);
    t.conditionValue = 100000 + k;
    t.actionValue1 = static_cast<int16_t>(-k);
    t.actionValue2 = static_cast<int16_t>(9999 - k);
    t.txNumber = static_cast<uint8_t>(40 + k);
    t.matchLines = 1;
    t.pattern[0] = {1, static_cast<uint8_t>('A' + k)};
    t.pattern[15] = {60, 0xFF};
    t.masks[2] = {0x0F, 0xF0};
    t.ranges[3] = {1, 0x20, 1, 0x7E};
    t.historyEnabled = 0xFF;
    t.historyNumber = 3;
    t.historyExtra = 2;
  }
}

// Used for framed models: the common changes plus the fields that only the framed image carries.
MeasurementSettings FramedSample(int32_t model) {
  MeasurementSettings s;
  s.ResetToDefaults(model);
  MutateCommon(s);
  s.variant = 7;
  s.protocol = settings::kSpi;
  s.lineInterface = settings::kTtl;
  s.operatingMode = 2;
  s.simulationRole = 1;
  s.outputType = 2;
  s.lineOptions = 0x0025;
  s.ttlLevel = 18;
  s.spiOptions = 0x001E;
  s.i2cOptions = 0x0002;
  s.modbusOptions = 0x000D;
  s.i2cAddress = 0x3FF;
  s.idleDisplayKind = 1;
  s.backlightDim = 4;
  s.signalNameStyle = 1;
  s.touchBuzzer = 1;
  s.displayLines = 0x00A95555;
  s.laEnabled = 0xFF;
  s.laSpare = 9;
  s.laSampleRate = 50000000;
  s.laRange = 2;
  s.laTriggerSource = 8;
  s.laTriggerCount = 999999;
  s.laLineConditions = {1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 0, 0, 0, 7};
  for (int k = 0; k < 8; ++k) {
    s.triggers[k].spare1 = {1, 2};
    s.triggers[k].lineConditions = {0, 1, 2, 3, 4, 0, 1, 2, 3, 4};
    s.triggers[k].spare2 = {5, 6, 7, 8};
    s.triggers[k].actionValue3 = static_cast<int16_t>(5000 + k);
  }
  // Every cell of the pool, and entries that point anywhere in it.
  for (int i = 0; i < settings::kTxCellCount; ++i)
    s.txCells[i] = {static_cast<uint8_t>(i % 13), static_cast<uint8_t>(i * 31)};
  // Starts are k*270 apart and counts run k%7*30, from 0 to 180; for example, entry 3 starts at
  // 810 with 90 cells. The last option byte is ~k, so it is 0xFF for entry 0.
  for (int k = 0; k < settings::kTxEntryCount; ++k) {
    s.txEntries[k].start = static_cast<int16_t>(k * 270);
    s.txEntries[k].count = static_cast<int16_t>(k % 7 * 30);
    s.txEntries[k].options = {static_cast<uint8_t>(k), 1, 2, 3, 4, 5, 6, static_cast<uint8_t>(~k)};
  }
  return s;
}

// Used for the text model: the common changes plus the line fields that model's image holds.
// displayLines and lineConditions are preset to the values reading produces, so a round trip
// compares equal.
MeasurementSettings TextSample() {
  MeasurementSettings s;
  s.ResetToDefaults(settings::kModel10A);
  MutateCommon(s);
  s.lineInterface = settings::kRs422;
  s.operatingMode = 2;
  s.lineOptions = 0x0015;
  // What the QM-10A image fixes on reading.
  s.displayLines = 0x00005550;
  for (int k = 0; k < 8; ++k) s.triggers[k].lineConditions = {0, 1, 2, 3, 1, 0, 0, 0, 0, 0};
  // Entries packed as the image packs them, at most 128 cells each.
  int16_t start = 0;
  // start adds up the counts, so entries sit back to back. Counts cycle 0, 32, 64, 96, 128, so
  // entry 2 starts at 32 and entry 3 at 96.
  for (int k = 0; k < settings::kTxEntryCount; ++k) {
    auto& e = s.txEntries[k];
    e.start = start;
    e.count = static_cast<int16_t>(k % 5 * 32);
    for (int i = 0; i < e.count; ++i)
      s.txCells[start + i] = {1, static_cast<uint8_t>(k + i)};
    start = static_cast<int16_t>(start + e.count);
  }
  return s;
}

class SettingsExchangeTest : public SimLinkTest, public ::testing::WithParamInterface<int32_t> {};

// Written settings come back as an equal record: every field of the image,
// with the instrument's own backlight level and the line tables rebuilt.
TEST_P(SettingsExchangeTest, WriteThenReadGivesAnEqualRecord) {
  const int32_t model = GetParam();
  Start(Model(model));
  // No Connect runs here, so the link's model code is set by hand before commands are issued.
  Link().modelCode = model;
  EnterRemote();
  const MeasurementSettings written =
      model == settings::kModel10A ? TextSample() : FramedSample(model);
  RecordingProgress writeProgress;
  ASSERT_TRUE(Commands().WriteSettings(Owner::Window, model, written, &writeProgress));
  const bool text = model == settings::kModel10A;
  // Writing sends 27 pages for the text model and 30 for the framed ones. Progress runs from 5 to
  // 100 under one label.
  EXPECT_EQ(Device().CountOf("SWE"), text ? 27 : 30);
  EXPECT_EQ(writeProgress.positions.front(), 5);
  EXPECT_EQ(writeProgress.positions.back(), 100);
  EXPECT_EQ(writeProgress.texts, std::vector<std::string>{kProgressLabelWriting});

  MeasurementSettings read;
  read.ResetToDefaults(model);
  RecordingProgress readProgress;
  ASSERT_TRUE(Commands().ReadSettings(Owner::Window, model, read, &readProgress, true));
  EXPECT_TRUE(prompter.messages.empty());
  EXPECT_EQ(Device().CountOf("SRE"), text ? 27 : 31);
  if (!text) {
    EXPECT_EQ(Device().Received().back(), "SRE00008000");
  }
  EXPECT_EQ(readProgress.positions.front(), 5);
  EXPECT_EQ(readProgress.positions[1], 10);
  EXPECT_EQ(readProgress.positions[3], 10);
  // Read progress runs past 100: it ends at 106 for text and 122 for framed.
  EXPECT_EQ(readProgress.positions.back(), text ? 106 : 122);

  MeasurementSettings expected = written;
  // The framed instrument reports its own backlight level, 5, rather than the written one.
  if (!text) expected.backlightLevel = 5;
  // The line tables are rebuilt when the settings are read, so the expected record rebuilds them
  // in the same way before comparing.
  expected.BuildLineTable(expected.signalNameStyle);
  expected.BuildLineAvailability();
  EXPECT_TRUE(read == expected);
  // Field groups, to tell a failure apart.
  EXPECT_EQ(read.triggers, expected.triggers);
  EXPECT_EQ(read.txEntries, expected.txEntries);
  EXPECT_EQ(read.timers, expected.timers);
  EXPECT_EQ(read.counters, expected.counters);
  EXPECT_EQ(read.charFormat, expected.charFormat);
  EXPECT_EQ(read.lineInterface, expected.lineInterface);
  EXPECT_EQ(read.operatingMode, expected.operatingMode);
  EXPECT_EQ(read.laLineConditions, expected.laLineConditions);
  EXPECT_TRUE(read.txCells == expected.txCells);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, SettingsExchangeTest, ::testing::Values(100, 220),
                         ::testing::PrintToStringParamName());

TEST_F(SimLinkTest, SettingsReadFailureKeepsThePagesAlreadyRead) {
  Start(Model(320));
  Link().modelCode = 320;
  EnterRemote();
  MeasurementSettings s;
  s.ResetToDefaults(320);
  // A baud rate of 1 makes the later 9600 proof that the first page was applied before the
  // failure.
  s.baudRate = 1;
  // The instrument refuses the fourth page.
  Device().memory.erase(kImageTransmit + 0x400);
  EXPECT_FALSE(Commands().ReadSettings(Owner::Window, 320, s, nullptr, false));
  EXPECT_EQ(s.baudRate, 9600) << "page 0x0000 was applied";
  // The refused page is asked for four times, one attempt and three repeats, and the failure shows
  // a single message.
  EXPECT_EQ(Device().CountOf("SRE00001400"), 4);
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{kMsgCommFailed});
}

// One fault injected into the screen-state query, with the number of PGR commands it causes and
// whether the query ends in success.
struct RetryCase {
  std::string name;
  std::function<void(sim::SimConfig&)> fault;
  int attempts;
  bool succeeds;
  uint32_t minimumMs;  // simulated time the attempts take at least
};

class RetryTest : public SimLinkTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, ScreenStateRepeatsThreeTimes) {
  const RetryCase& c = GetParam();
  Start();
  EnterRemote();
  Device().Reconfigure(c.fault);
  // The clock is simulated, so a silent reply costs time-out time without slowing the test.
  const uint32_t start = Clock().now;
  EXPECT_EQ(Commands().ReadScreenState(Owner::Window), c.succeeds);
  EXPECT_EQ(Device().CountOf("PGR"), c.attempts);
  EXPECT_GE(Clock().now - start, c.minimumMs);
  if (c.succeeds)
    EXPECT_TRUE(prompter.messages.empty());
  else
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{kMsgCommFailed});
  // The busy state is released on every path, failures included.
  EXPECT_EQ(prompter.busyDepth, 0);
}

// The query repeats up to three times (4 attempts). With nak3, the fourth attempt succeeds. With
// corrupt2, the third succeeds. Each silent attempt waits at least 2001 ms. An unplugged device
// fails on the first attempt with no repeat.
INSTANTIATE_TEST_SUITE_P(
    Faults, RetryTest,
    ::testing::Values(
        RetryCase{"none", [](sim::SimConfig&) {}, 1, true, 0},
        RetryCase{"nak3", [](sim::SimConfig& c) { c.nak.count = 3; }, 4, true, 0},
        RetryCase{"nak4", [](sim::SimConfig& c) { c.nak.count = 4; }, 4, false, 0},
        RetryCase{"corrupt2", [](sim::SimConfig& c) { c.corrupt.count = 2; }, 3, true, 0},
        RetryCase{"corrupt4", [](sim::SimConfig& c) { c.corrupt.count = 4; }, 4, false, 0},
        RetryCase{"drop4", [](sim::SimConfig& c) { c.drop.count = 4; }, 4, false, 0},
        RetryCase{"silent1", [](sim::SimConfig& c) { c.silent.count = 1; }, 2, true, 2001},
        RetryCase{"silent4", [](sim::SimConfig& c) { c.silent.count = 4; }, 4, false, 4 * 2001},
        RetryCase{"unplug", [](sim::SimConfig& c) { c.unplug.count = 1; }, 1, false, 0}),
    [](const ::testing::TestParamInfo<RetryCase>& p) { return p.param.name; });

// A page write allows six repeats: six NAKs still succeed after 7 sends of the first page, and
// seven NAKs fail after 7 SWE sends.
TEST_F(SimLinkTest, SettingsWriteRepeatsAPageSixTimes) {
  Start();
  EnterRemote();
  MeasurementSettings s;
  s.ResetToDefaults(120);
  Device().Reconfigure([](sim::SimConfig& c) { c.nak.count = 6; });
  EXPECT_TRUE(Commands().WriteSettings(Owner::Window, 120, s, nullptr));
  EXPECT_EQ(Device().CountOf("SWE00000000"), 7);
  Device().Reconfigure([](sim::SimConfig& c) { c.nak.count = 7; });
  // Cleared so that the second count covers only the failing write.
  Device().ClearReceived();
  EXPECT_FALSE(Commands().WriteSettings(Owner::Window, 120, s, nullptr));
  EXPECT_EQ(Device().CountOf("SWE"), 7);
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{kMsgCommFailed});
}

TEST_F(SimLinkTest, RemoteSwitchFailureLeavesTheProgramDisconnected) {
  Start();
  EnterRemote();
  Device().Reconfigure([](sim::SimConfig& c) { c.nak.count = 4; });
  // With Owner::None a failure stays silent. With Owner::Window the same failure shows the
  // communication message.
  EXPECT_FALSE(Commands().SetRemote(Owner::None, false));
  EXPECT_TRUE(prompter.messages.empty()) << "no owner, no message";
  EXPECT_EQ(Link().remoteMode, 0);
  EXPECT_TRUE(Link().IsOpen()) << "the link stays open after a failed switch";
  // The fault is set again because the first switch used up the four NAKs.
  Device().Reconfigure([](sim::SimConfig& c) { c.nak.count = 4; });
  EXPECT_FALSE(Commands().SetRemote(Owner::Window, true));
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{kMsgCommFailed});
}

TEST_F(SimLinkTest, VersionOfTheTextDialectHasNoModelField) {
  sim::SimConfig config = Model(100);
  // In this dialect the reply carries no model field. "12 3.4" reads as 120304, and the model
  // stays 100.
  config.version = "12 3.4";
  Start(config);
  int32_t version = 0;
  int32_t model = 0;
  ASSERT_TRUE(Commands().ReadVersion(version, model));
  EXPECT_EQ(version, 120304);
  EXPECT_EQ(model, 100);
  std::string format;
  ASSERT_TRUE(Commands().ReadFormatVersion(format));
  EXPECT_EQ(format, "0003");
}

TEST_F(SimLinkTest, VersionWithoutADeviceFailsQuietly) {
  Start();
  Device().Unplug();
  // Sentinels show that a failed read leaves its outputs untouched.
  int32_t version = -7;
  int32_t model = -7;
  EXPECT_FALSE(Commands().ReadVersion(version, model));
  EXPECT_EQ(version, -7);
  EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(SimLinkTest, SmallCommandsTakeTheirData) {
  sim::SimConfig config;
  config.fill = 50;
  Start(config);
  EnterRemote();
  // A fill of 50 gives half of kFullBlockCount as the block count.
  EXPECT_EQ(Commands().ReadBlockCount(Owner::Window), 50 * sim::kFullBlockCount / 100);
  Device().counterResetValues[2] = 0x8765ABCD;
  EXPECT_EQ(Commands().ResetCounter(Owner::Window, 2), int64_t{0x8765ABCD});
  EXPECT_EQ(Device().Received().back(), "SWC0200000000");
  capture::LineState lines;
  lines[capture::kLineStateRs] = capture::kLineOn;
  Commands().SetOutputLines(lines);
  Commands().SelectTransmitEntry(49);
  ASSERT_TRUE(Commands().SetRunState(Owner::Window, 10));  // a command after them is answered
  EXPECT_EQ(Device().outputLines, "21");
  EXPECT_EQ(Device().selectedEntry, 49);
  EXPECT_EQ(Device().runState, kRunMeasuring);
  EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(SimLinkTest, LogicSamplesOrNone) {
  Start(Model(320));
  EnterRemote();
  capture::CLogiAna table;
  ASSERT_TRUE(Link().Framed().ReadLogicSamples(Owner::Window, table));
  const auto& raw = Device().logicSamples;
  for (int i : {0, 1, 2047, 4095}) {
    // Each raw sample is 8 bytes, and word0 is the first four read little-endian: bytes 01 02 03
    // 04 give 0x04030201. In the simulator's data word1 is the sample's index.
    const uint8_t* p = raw.data() + 8 * i;
    EXPECT_EQ(table.samples[i].word0, uint32_t(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24));
    EXPECT_EQ(table.samples[i].word1, static_cast<uint32_t>(i));
  }
  // A positive pump count shows the read kept the message loop running while it waited.
  EXPECT_GT(prompter.pumps, 0);
  // With logic samples turned off, the read still succeeds and leaves the table exactly as it was.
  Device().Reconfigure([](sim::SimConfig& c) { c.logic = false; });
  capture::CLogiAna untouched;
  untouched.samples[0] = {1, 2};
  const capture::CLogiAna before = untouched;
  EXPECT_TRUE(Link().Framed().ReadLogicSamples(Owner::Window, untouched));
  EXPECT_TRUE(untouched == before);
  // A damaged frame is repeated.
  Device().Reconfigure([](sim::SimConfig& c) {
    c.logic = true;
    c.corrupt.count = 1;
  });
  Device().ClearReceived();
  EXPECT_TRUE(Link().Framed().ReadLogicSamples(Owner::Window, table));
  // Two BE commands: the damaged frame was asked for once more.
  EXPECT_EQ(Device().CountOf("BE"), 2);
}

}  // namespace
}  // namespace lmr::test
