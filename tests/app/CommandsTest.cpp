// Enable and check rules of the main window's commands in the four working
// states: no data, holding data, connected and idle, measuring.
#include <gtest/gtest.h>

#include <map>

#include "app/Commands.h"
#include "app/ModelSelection.h"
#include "settings/MeasurementSettings.h"

namespace lmr::app {
namespace {

// The default state sets no flag and holds no records. Each builder below starts from the one
// before and adds one flag, so two neighbouring columns of the table differ in a single condition.
FrameState NoData() { return {}; }
// Besides the data flag, 25 records and a line correlation of 1 are set, because Save needs
// records and Control lines needs the correlation value 1. Without them those rows would read
// false for reasons other than the working state.
FrameState HoldingData() {
  FrameState s;
  s.holdsData = true;
  s.recordCount = 25;
  s.lineCorrelation = 1;
  return s;
}
FrameState ConnectedIdle() {
  FrameState s = HoldingData();
  s.connected = true;
  return s;
}
// Measuring is layered on the connected state, so the fourth column tests a running measurement
// with the link still up.
FrameState Measuring() {
  FrameState s = ConnectedIdle();
  s.measuring = true;
  return s;
}

TEST(Commands, EnableRulesInEachState) {
  // Expected enable state in: no data, holding data, connected idle, measuring.
  const std::map<Cmd, std::array<bool, 4>> expected{
      {Cmd::kNew, {true, true, true, false}},
      {Cmd::kOpen, {true, true, false, false}},
      {Cmd::kRecentFile, {true, true, false, false}},
      {Cmd::kSave, {false, true, true, false}},
      {Cmd::kSaveAs, {false, true, true, false}},
      {Cmd::kPrint, {false, true, true, false}},
      {Cmd::kPrintPreview, {false, true, true, false}},
      {Cmd::kPrintSetup, {true, true, true, false}},
      {Cmd::kExport, {false, true, true, false}},
      {Cmd::kSearch, {false, true, true, false}},
      {Cmd::kFindNext, {false, true, true, false}},
      {Cmd::kFindPrevious, {false, true, true, false}},
      {Cmd::kHexView, {true, true, true, true}},
      {Cmd::kControlLines, {false, true, true, true}},
      {Cmd::kDevicePane, {false, true, true, true}},
      {Cmd::kConnect, {true, true, false, false}},
      {Cmd::kDisconnect, {false, false, true, true}},
      {Cmd::kStart, {false, false, true, false}},
      {Cmd::kStop, {false, false, false, true}},
      {Cmd::kOnlineData, {true, true, true, true}},
      {Cmd::kFirmware, {true, true, false, false}},
      {Cmd::kModelSelect, {true, true, false, false}},
      {Cmd::kInstrumentSettings, {true, true, true, false}},
      {Cmd::kEnvironment, {true, true, true, false}},
      {Cmd::kAbout, {true, true, true, true}},
      {Cmd::kLogicView, {false, false, false, false}},
  };
  // The state and name arrays run parallel to the four columns of each row. A failing check prints
  // the command's enum number. Logic view stays false in all four because none of these states
  // sets the logic flag, the 32A model or the logic enable.
  const std::array<FrameState, 4> states{NoData(), HoldingData(), ConnectedIdle(), Measuring()};
  const char* names[] = {"no data", "holding data", "connected idle", "measuring"};
  for (const auto& [cmd, row] : expected) {
    for (size_t i = 0; i < states.size(); ++i) {
      EXPECT_EQ(CommandEnabled(cmd, states[i]), row[i])
          << "command " << static_cast<int>(cmd) << " in state " << names[i];
    }
  }
}

// While the link worker runs a job or a start or stop is pending, nothing may
// replace the capture or talk to the instrument, and nothing reads the capture
// on a thread of its own (the job's end or the start could replace it then).
TEST(Commands, ALinkJobLeavesOnlyWhatNeitherReadsNorReplacesTheCapture) {
  // The busy flag is put on top of connected idle, where the table shows New, Save, Start and the
  // search commands enabled, so a false result there comes from the busy link alone.
  FrameState s = ConnectedIdle();
  s.linkBusy = true;
  for (Cmd cmd :
       {Cmd::kNew, Cmd::kOpen, Cmd::kSave, Cmd::kConnect, Cmd::kDisconnect, Cmd::kStart,
        Cmd::kOnlineData, Cmd::kStoredFiles, Cmd::kInstrumentSettings, Cmd::kSearch, Cmd::kFindNext,
        Cmd::kFindPrevious, Cmd::kExport, Cmd::kPrint, Cmd::kPrintPreview, Cmd::kToggleRs})
    EXPECT_FALSE(CommandEnabled(cmd, s)) << static_cast<int>(cmd);
  // None of these is switched off or on by the busy link: each is compared with its own result in
  // the same state without the flag, whatever that result is.
  for (Cmd cmd : {Cmd::kCopy, Cmd::kHexView, Cmd::kControlLines, Cmd::kDevicePane, Cmd::kAbout,
                  Cmd::kExit, Cmd::kPrintSetup})
    EXPECT_EQ(CommandEnabled(cmd, s), CommandEnabled(cmd, ConnectedIdle()))
        << static_cast<int>(cmd);
}

// Only what needs every row or changes what the count reads waits for a
// running row count; the link's commands and the line toggles never do.
TEST(Commands, OnlyCommandsThatNeedTheRowsJoinTheRowCount) {
  // JoinsRowCount takes only the command and no state, so its answer is fixed per command.
  for (Cmd cmd : {Cmd::kSave, Cmd::kSaveAs, Cmd::kPrint, Cmd::kPrintPreview, Cmd::kCopy,
                  Cmd::kInstrumentSettings})
    EXPECT_TRUE(JoinsRowCount(cmd)) << static_cast<int>(cmd);
  for (Cmd cmd : {Cmd::kNew, Cmd::kExit, Cmd::kConnect, Cmd::kDisconnect, Cmd::kStart, Cmd::kStop,
                  Cmd::kToggleRs, Cmd::kToggleEr, Cmd::kDevicePane, Cmd::kAbout, Cmd::kOnlineData,
                  Cmd::kEnvironment})
    EXPECT_FALSE(JoinsRowCount(cmd)) << static_cast<int>(cmd);
}

TEST(Commands, MenuCommandsHaveHintsAndTheIdlePaneFollowsTheLink) {
  for (Cmd cmd : {Cmd::kNew, Cmd::kOpen, Cmd::kSave, Cmd::kSaveAs, Cmd::kExit, Cmd::kCopy,
                  Cmd::kConnect, Cmd::kDisconnect, Cmd::kStart, Cmd::kStop, Cmd::kAbout})
    EXPECT_FALSE(HintOf(cmd).empty()) << static_cast<int>(cmd);
  // While not connected, the idle text leaves out the 1234 records. Once connected, the count
  // follows two spaces. When both flags are set, the measuring text replaces the connected one.
  FrameState s;
  s.recordCount = 1234;
  EXPECT_EQ(IdleMessage(s), "レディ");
  s.connected = true;
  EXPECT_EQ(IdleMessage(s), "接続中  1234 レコード");
  s.measuring = true;
  EXPECT_EQ(IdleMessage(s), "測定中  1234 レコード");
}

// With the data flag off, one record already enables Save. With the flag on, zero records disable
// it, so the record count alone decides.
TEST(Commands, SaveNeedsRecordsNotTheDataFlag) {
  FrameState s;
  s.recordCount = 1;
  EXPECT_TRUE(CommandEnabled(Cmd::kSave, s));
  s.holdsData = true;
  s.recordCount = 0;
  EXPECT_FALSE(CommandEnabled(Cmd::kSave, s));
}

TEST(Commands, ControlLinesNeedLineCorrelation) {
  // HoldingData carries the correlation 1, which the table shows as enabled. Neither 0 nor 2
  // enables the command, so a merely nonzero value is not enough.
  FrameState s = HoldingData();
  s.lineCorrelation = 0;
  EXPECT_FALSE(CommandEnabled(Cmd::kControlLines, s));
  s.lineCorrelation = 2;
  EXPECT_FALSE(CommandEnabled(Cmd::kControlLines, s));
}

TEST(Commands, LogicViewOnlyForQm32aLogicCaptures) {
  // The base state meets every condition. Each copy below breaks exactly one of them: model 22A,
  // no logic flag, a logic enable of 1 instead of 0xFF, or a running measurement. Any one of these
  // alone disables the command.
  FrameState s = HoldingData();
  s.captureHasLogic = true;
  s.laEnabled = 0xFF;
  s.captureModel = settings::kModel32A;
  EXPECT_TRUE(CommandEnabled(Cmd::kLogicView, s));
  FrameState qm22 = s;
  qm22.captureModel = settings::kModel22A;
  EXPECT_FALSE(CommandEnabled(Cmd::kLogicView, qm22));
  FrameState noFlag = s;
  noFlag.captureHasLogic = false;
  EXPECT_FALSE(CommandEnabled(Cmd::kLogicView, noFlag));
  FrameState laOff = s;
  laOff.laEnabled = 1;
  EXPECT_FALSE(CommandEnabled(Cmd::kLogicView, laOff));
  FrameState measuring = s;
  measuring.measuring = true;
  EXPECT_FALSE(CommandEnabled(Cmd::kLogicView, measuring));
}

TEST(Commands, CheckMarksFollowTheFlags) {
  // The two line-style items are driven by one value: 1 checks the filled item and unchecks the
  // line item, and 0 checks the line item. The device pane is unchecked in this state.
  FrameState s;
  s.hexView = true;
  s.lineDrawStyle = 1;
  EXPECT_TRUE(CommandChecked(Cmd::kHexView, s));
  EXPECT_FALSE(CommandChecked(Cmd::kLineStyleLine, s));
  EXPECT_TRUE(CommandChecked(Cmd::kLineStyleFilled, s));
  s.lineDrawStyle = 0;
  EXPECT_TRUE(CommandChecked(Cmd::kLineStyleLine, s));
  EXPECT_FALSE(CommandChecked(Cmd::kDevicePane, s));
}

TEST(Commands, MenuTextsKeepTheirShortcuts) {
  // TextOf yields an optional. Menu commands carry their label and shortcut, while kToggleRs
  // yields none, so a caller has to test it before reading the fields.
  EXPECT_EQ(TextOf(Cmd::kOpen)->text, "開く(&O)...");
  EXPECT_EQ(TextOf(Cmd::kOpen)->shortcut, "Ctrl+O");
  EXPECT_EQ(TextOf(Cmd::kNew)->shortcut, "Ctrl+N");
  EXPECT_EQ(TextOf(Cmd::kHexView)->text, "16進表示88");
  EXPECT_FALSE(TextOf(Cmd::kToggleRs).has_value());
}

TEST(ModelSelection, ButtonsAndModels) {
  // SelectionForModel maps models 100, 120 and 320 to buttons 0 to 2 and anything else to -1.
  // ModelForSelection maps a button back to its model regardless of the current one, while -1
  // keeps the current model, here 220.
  const int pairs[][2] = {{100, 0}, {120, 1}, {320, 2}, {220, -1}, {7, -1}};
  for (auto [model, sel] : pairs) EXPECT_EQ(SelectionForModel(model), sel) << model;
  EXPECT_EQ(ModelForSelection(0, 120), 100);
  EXPECT_EQ(ModelForSelection(2, 120), 320);
  EXPECT_EQ(ModelForSelection(-1, 220), 220);
}

}  // namespace
}  // namespace lmr::app
