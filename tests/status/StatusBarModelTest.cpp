// The status bar's settings summary and line lamps.
#include <gtest/gtest.h>

#include "status/StatusBarModel.h"

namespace lmr::status {
namespace {

using capture::LineState;

settings::MeasurementSettings Capture(int32_t model, int32_t protocol, int32_t iface) {
  settings::MeasurementSettings s;
  s.ResetToDefaults(model);
  s.protocol = protocol;
  s.lineInterface = iface;
  s.BuildLineTable(1);
  s.BuildLineAvailability();
  return s;
}

// Every slot displayed.
constexpr uint32_t kAllDisplayed = 0x00555555;

TEST(StatusBar, SettingsSummaryOfAnAsyncCapture) {
  auto s = Capture(settings::kModel12A, settings::kAsync, settings::kRs232c);
  s.baudRate = 115200;
  s.charFormat = 0x0200 | 7 | (2 << 4) | (3 << 6);  // 7 bit, 2 stop, ODD
  StatusBarModel bar;
  bar.Setup(s, kAllDisplayed);
  EXPECT_EQ(bar.Pane(2).text, "QM-12A");
  EXPECT_EQ(bar.Pane(3).text, "ASYNC RS232C ﾓﾆﾀ");
  EXPECT_EQ(bar.Pane(4).text, "115200");
  EXPECT_EQ(bar.Pane(5).text, "７bit");
  EXPECT_EQ(bar.Pane(6).text, "ODD");
  EXPECT_EQ(bar.Pane(7).text, "２Stop");
  // Not connected: no line pane is shown.
  for (int p = kFirstLinePane; p < kPaneCount; ++p) {
    EXPECT_EQ(bar.Pane(p).width, 0) << p;
    EXPECT_EQ(bar.Pane(p).text, "") << p;
    EXPECT_EQ(bar.Pane(p).picture, Lamp::kBlank) << p;
  }
  EXPECT_EQ(bar.Pane(0).width, 180);
  EXPECT_EQ(bar.Pane(3).width, 150);
}

TEST(StatusBar, ModbusKeepsDataLengthAndStopBitsOfTheEarlierCapture) {
  StatusBarModel bar;
  auto async = Capture(settings::kModel12A, settings::kAsync, settings::kRs232c);
  bar.Setup(async, kAllDisplayed);
  auto modbus = Capture(settings::kModel12A, settings::kModbus, settings::kRs232c);
  modbus.modbusOptions = 2 << 2;  // EVEN
  modbus.operatingMode = 2;
  bar.UpdateSettingsPanes(modbus, kAllDisplayed, false);
  EXPECT_EQ(bar.Pane(3).text, "MODBUS RS232C ｼﾐｭﾚｰｼｮﾝ");
  EXPECT_EQ(bar.Pane(5).text, "８bit");
  EXPECT_EQ(bar.Pane(6).text, "EVEN");
  EXPECT_EQ(bar.Pane(7).text, "１Stop");
  auto spi = Capture(settings::kModel32A, settings::kSpi, settings::kTtl);
  spi.ttlLevel = 18;
  bar.UpdateSettingsPanes(spi, kAllDisplayed, false);
  EXPECT_EQ(bar.Pane(3).text, "SPI TTL 1.8V ﾓﾆﾀ");
  for (int p = 4; p <= 7; ++p) EXPECT_EQ(bar.Pane(p).text, "") << p;
}

TEST(StatusBar, ShownLinePanesWhileConnected) {
  StatusBarModel bar;
  // RS422/485: only SD and RD, plus the displayed external lines.
  auto rs422 = Capture(settings::kModel32A, settings::kAsync, settings::kRs422);
  uint32_t display = settings::WithSlotCode(0, settings::kSlotEx2, 1);
  bar.UpdateSettingsPanes(rs422, display, true);
  std::vector<std::string> shown;
  for (int p = kFirstLinePane; p < kPaneCount; ++p)
    if (bar.Pane(p).width == kLinePaneWidth) shown.push_back(bar.Pane(p).text);
  EXPECT_EQ(shown, (std::vector<std::string>{"SD", "RD", "E2"}));
  EXPECT_EQ(bar.Pane(8).background, PaneColour::kSdSide);
  EXPECT_EQ(bar.Pane(11).background, PaneColour::kRdSide);
  EXPECT_EQ(bar.Pane(17).background, PaneColour::kMenu);

  // A QM-10A capture never shows the external lines.
  auto qm10 = Capture(settings::kModel10A, settings::kAsync, settings::kRs232c);
  bar.UpdateSettingsPanes(qm10, kAllDisplayed, true);
  for (int p = 16; p < kPaneCount; ++p) EXPECT_EQ(bar.Pane(p).width, 0) << p;
  EXPECT_EQ(bar.Pane(9).text, "RS");

  // I2C on TTL: SDA on the SD side, SCL on the RD background.
  auto i2c = Capture(settings::kModel32A, settings::kI2c, settings::kTtl);
  bar.UpdateSettingsPanes(i2c, kAllDisplayed, true);
  EXPECT_EQ(bar.Pane(8).text, "SDA");
  EXPECT_EQ(bar.Pane(8).background, PaneColour::kSdSide);
  EXPECT_EQ(bar.Pane(12).text, "SCL");
  EXPECT_EQ(bar.Pane(12).background, PaneColour::kRdSide);
  for (int p : {9, 10, 11}) EXPECT_EQ(bar.Pane(p).width, 0) << p;
}

TEST(StatusBar, LampsChangeOnlyWithTheLine) {
  StatusBarModel bar;
  auto s = Capture(settings::kModel32A, settings::kAsync, settings::kRs232c);
  LineState lines;
  lines[capture::kLineStateSd] = 2;
  lines[capture::kLineStateRd] = 1;
  lines[capture::kLineStateCs] = 2;
  bar.UpdateSettingsPanes(s, kAllDisplayed, true);
  bar.UpdateLinePanes(s, kAllDisplayed, true, lines, true);
  EXPECT_EQ(bar.Pane(8).picture, Lamp::kSdGreen);
  EXPECT_EQ(bar.Pane(11).picture, Lamp::kRdRed);
  EXPECT_EQ(bar.Pane(12).picture, Lamp::kRdGreen);  // CS uses the RD set under ASYNC
  EXPECT_EQ(bar.Pane(9).picture, Lamp::kSdGrey);

  // An unchanged state is not redrawn; a forced update redraws it.
  EXPECT_TRUE(bar.UpdateLinePanes(s, kAllDisplayed, true, lines, false).empty());
  lines[capture::kLineStateRs] = 1;
  EXPECT_EQ(bar.UpdateLinePanes(s, kAllDisplayed, true, lines, false), std::vector<int>{9});
  EXPECT_EQ(bar.Pane(9).picture, Lamp::kSdRed);
  EXPECT_EQ(bar.UpdateLinePanes(s, kAllDisplayed, true, lines, true).size(), 12u);

  // Under I2C the CS lamp comes from the SD set.
  auto i2c = Capture(settings::kModel32A, settings::kI2c, settings::kTtl);
  bar.UpdateSettingsPanes(i2c, kAllDisplayed, true);
  bar.UpdateLinePanes(i2c, kAllDisplayed, true, lines, true);
  EXPECT_EQ(bar.Pane(12).picture, Lamp::kSdGreen);

  // Disconnected: every line pane falls back to the plain picture.
  bar.UpdateLinePanes(s, kAllDisplayed, false, lines, false);
  for (int p = kFirstLinePane; p < kPaneCount; ++p) EXPECT_EQ(bar.Pane(p).picture, Lamp::kPlain);
}

}  // namespace
}  // namespace lmr::status
