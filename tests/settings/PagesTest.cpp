// The settings dialog's pages without a window: speeds, protocol and interface
// changes, validation messages, the view and logic pages' texts.
#include <gtest/gtest.h>

#include "settings/SettingsPages.h"
#include "support/Doubles.h"

namespace lmr::settings {
namespace {

using platform::Icon;

// One SettingsPages with a ScriptedPrompter that records every message. Open resets the record for
// a model before loading the pages from it, so each test starts from that model's defaults.
struct PagesFixture : ::testing::Test {
  SettingsPages pages;
  test::ScriptedPrompter prompter;
  void Open(int32_t model) {
    pages.settings.ResetToDefaults(model);
    pages.LoadPages();
  }
};

struct ArbitrarySpeedCase {
  int32_t typed;
  int32_t stored;
  const char* note;
};

class Qm10ArbitrarySpeed : public PagesFixture,
                           public ::testing::WithParamInterface<ArbitrarySpeedCase> {};

// On the QM-10A a typed 123456 is stored rounded to 123400. The note reports the actual 122880 and
// an error of (122880 - 123400) / 123400 = -0.421%. 50, the lowest accepted speed, is stored as
// typed.
TEST_P(Qm10ArbitrarySpeed, StoresRoundedAndShowsActualSpeed) {
  const auto& c = GetParam();
  Open(kModel10A);
  pages.com.arbitrary = true;
  pages.com.arbitrarySpeed = std::to_string(c.typed);
  EXPECT_EQ(pages.com.SpeedNote(), c.note);
  ASSERT_TRUE(pages.CollectPages(prompter));
  EXPECT_EQ(pages.settings.baudRate, c.stored);
  EXPECT_TRUE(prompter.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Examples, Qm10ArbitrarySpeed,
    ::testing::Values(
        ArbitrarySpeedCase{1200, 1200, "実際の通信速度：  1200　誤差：  0.000%"},
        ArbitrarySpeedCase{123456, 123400, "実際の通信速度：122880　誤差： -0.421%"},
        ArbitrarySpeedCase{50, 50, "実際の通信速度：    50　誤差：  0.000%"}));

// Above four digits only the first four significant digits survive: 1234567 gives 1234000 and
// 12345 gives 12340, while 9999 is kept.
TEST(SpeedRules, RoundingByMagnitude) {
  EXPECT_EQ(RoundArbitrarySpeed(1234567), 1234000);
  EXPECT_EQ(RoundArbitrarySpeed(123456), 123400);
  EXPECT_EQ(RoundArbitrarySpeed(12345), 12340);
  EXPECT_EQ(RoundArbitrarySpeed(9999), 9999);
}

// An unlisted baud rate opens with the arbitrary box holding its digits. Reloading with 115200
// selects that list item instead, so LoadPages recomputes both on every call.
TEST_F(PagesFixture, UnlistedSpeedOpensAsArbitrary) {
  Open(kModel12A);
  pages.settings.baudRate = 12345;
  pages.LoadPages();
  EXPECT_TRUE(pages.com.arbitrary);
  EXPECT_EQ(pages.com.arbitrarySpeed, "12345");
  EXPECT_EQ(pages.com.SpeedNote(), "");  // only the QM-10A shows the actual speed
  pages.settings.baudRate = 115200;
  pages.LoadPages();
  EXPECT_FALSE(pages.com.arbitrary);
  EXPECT_EQ(pages.com.speedItems[static_cast<size_t>(pages.com.speed)].text, "115200");
}

TEST_F(PagesFixture, SpiOnQm22aSwitchesToTtlAndItsSpeed) {
  Open(kModel22A);
  pages.settings.displayLines = 0x00FF5555;  // EX1..EX4 must keep their codes
  pages.LoadPages();
  // On a QM-22A, protocol index 1 is SPI, following the traits order ASYNC, SPI, I2C.
  pages.ChangeProtocol(1, prompter);
  EXPECT_EQ(pages.settings.protocol, kSpi);
  EXPECT_EQ(pages.settings.lineInterface, kTtl);
  EXPECT_EQ(pages.settings.operatingMode, 1);
  EXPECT_EQ(pages.settings.baudRate, 100000);
  // At two bits per slot with SD lowest, 0x95 holds SD..ER and 0xA9 holds CS..CI.
  EXPECT_EQ(pages.settings.displayLines & 0xFFFF, 0xA995u);  // 1,1,1,2,1,2,2,2
  EXPECT_EQ(pages.settings.displayLines >> 16, 0xFFu);
  EXPECT_TRUE(pages.com.Visibility().spi);
  EXPECT_TRUE(pages.com.Visibility().ttl);
  // The SPI speed list starts at 512000, yet the stored 100000 survives CollectPages.
  EXPECT_EQ(pages.com.speedItems.front().text, "512000");
  ASSERT_TRUE(pages.CollectPages(prompter));
  EXPECT_EQ(pages.settings.baudRate, 100000);
  EXPECT_EQ(pages.settings.protocol, kSpi);
}

// Each Open reloads the pages, so the offered lists are rebuilt for the new model.
TEST_F(PagesFixture, OfferedChoicesFollowTheModel) {
  Open(kModel10A);
  EXPECT_EQ(pages.com.interfaceItems.size(), 2u);
  EXPECT_EQ(pages.com.speedItems.front().text, "460800");
  EXPECT_EQ(pages.com.parityItems.back().text, "ODD");
  EXPECT_FALSE(pages.HasLogicPage());
  Open(kModel32A);
  EXPECT_EQ(pages.protocol.items.back().text, "MODBUS");
  EXPECT_EQ(pages.logic.rateItems.front().text, "50M");
  EXPECT_EQ(pages.view.idleItems.back().text, "0.0001秒");
  pages.ChangeProtocol(3, prompter);
  EXPECT_EQ(pages.com.parityItems.back().text, "ODD");  // no MP for MODBUS
  Open(kModel12A);
  // ChangeInterface writes TTL into the record and trims the mode list to a single entry.
  pages.com.lineInterface = 2;
  pages.ChangeInterface(2);  // TTL: a QM-12A cannot simulate there
  EXPECT_EQ(pages.settings.lineInterface, kTtl);
  EXPECT_EQ(pages.com.modeItems.size(), 1u);
}

// For MODBUS, the parity code 2 and kind 1 are packed into modbusOptions as (2 << 2) | 1 = 9, and
// charFormat keeps its earlier value.
TEST_F(PagesFixture, ModbusParityLivesInModbusOptions) {
  Open(kModel32A);
  pages.ChangeProtocol(3, prompter);
  pages.com.parity = FindCode(pages.com.parityItems, 2);
  pages.com.modbusKind = 1;
  uint16_t charFormat = pages.settings.charFormat;
  ASSERT_TRUE(pages.CollectPages(prompter));
  EXPECT_EQ(pages.settings.modbusOptions, (2 << 2) | 1);
  EXPECT_EQ(pages.settings.charFormat, charFormat);
}

struct RejectCase {
  const char* name;
  std::function<void(SettingsPages&)> edit;
  const char* message;
  Icon icon;
};

class PageRejects : public PagesFixture, public ::testing::WithParamInterface<RejectCase> {};

// Each bad edit must make CollectPages fail with exactly one message, caption and icon, leaving
// timers, baudRate and backlightOff as they were before the call.
TEST_P(PageRejects, ShowsTheMessageAndKeepsTheField) {
  Open(kModel32A);
  GetParam().edit(pages);
  auto before = std::make_unique<MeasurementSettings>(pages.settings);
  EXPECT_FALSE(pages.CollectPages(prompter));
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(prompter.messages[0].text, GetParam().message);
  EXPECT_EQ(prompter.messages[0].caption, "確認");
  EXPECT_EQ(prompter.messages[0].icon, GetParam().icon);
  EXPECT_EQ(pages.settings.timers, before->timers);
  EXPECT_EQ(pages.settings.baudRate, before->baudRate);
  EXPECT_EQ(pages.settings.backlightOff, before->backlightOff);
}

// Out-of-range values come with Icon::Warning, while empty or unreadable input comes with
// Icon::Information. The last argument names each instance after its case name.
INSTANTIATE_TEST_SUITE_P(
    Messages, PageRejects,
    ::testing::Values(
        RejectCase{"TimerTooBig", [](SettingsPages& p) { p.timer.setValues[1] = "100000000"; },
                   "タイマー設定値が範囲外です。", Icon::Warning},
        RejectCase{"TimerEmpty", [](SettingsPages& p) { p.timer.setValues[0] = "  "; },
                   "タイマー設定値に誤りがあります", Icon::Information},
        RejectCase{"CounterTooBig", [](SettingsPages& p) { p.counter.setValues[3] = "123456789"; },
                   "カウンタ設定値が範囲外です。", Icon::Warning},
        RejectCase{"CounterEmpty", [](SettingsPages& p) { p.counter.setValues[2] = ""; },
                   "カウンタ設定値に誤りがあります", Icon::Information},
        RejectCase{"SpeedEmpty",
                   [](SettingsPages& p) {
                     p.com.arbitrary = true;
                     p.com.arbitrarySpeed = "";
                   },
                   "速度を入力してください。", Icon::Information},
        RejectCase{"SpeedAboveModel",
                   [](SettingsPages& p) {
                     p.com.arbitrary = true;
                     p.com.arbitrarySpeed = "3150001";
                   },
                   "速度値が範囲外です。", Icon::Warning},
        RejectCase{"SpeedBelow50",
                   [](SettingsPages& p) {
                     p.com.arbitrary = true;
                     p.com.arbitrarySpeed = "49";
                   },
                   "速度値が範囲外です。", Icon::Warning},
        RejectCase{"AddressEmpty",
                   [](SettingsPages& p) {
                     // The protocol switch is given a discarding prompter so any prompt it raises
                     // is dropped and only the collect message is counted. The temporary lives
                     // until the end of the statement.
                     p.ChangeProtocol(2, *std::make_unique<platform::DiscardingPrompter>());
                     p.com.address = "";
                   },
                   "アドレスを入力してください。", Icon::Information},
        RejectCase{"AddressTooBig",
                   [](SettingsPages& p) {
                     platform::DiscardingPrompter quiet;
                     p.ChangeProtocol(2, quiet);
                     p.com.address = "400";
                   },
                   "アドレスが範囲外です。", Icon::Warning},
        RejectCase{"BacklightTooBig", [](SettingsPages& p) { p.view.backlightOff = " 251"; },
                   "バックライト自動消灯　設定値が範囲外です(0～250)。", Icon::Warning},
        RejectCase{"BacklightEmpty", [](SettingsPages& p) { p.view.backlightOff = ""; },
                   "バックライト自動消灯　設定値に誤りがあります", Icon::Information},
        RejectCase{"LaCountZero", [](SettingsPages& p) { p.logic.triggerCount = "0"; },
                   "トリガー回数値が範囲外です。", Icon::Warning},
        RejectCase{"LaCountEmpty", [](SettingsPages& p) { p.logic.triggerCount = " "; },
                   "トリガー回数に誤りがあります", Icon::Information}),
    [](const auto& param) { return std::string(param.param.name); });

// Only index 1 (over 99999999) and index 2 (empty) are bad, so exactly two messages appear in
// field order. 99999999 itself is accepted.
TEST_F(PagesFixture, TimerPageShowsOneMessagePerBadEdit) {
  Open(kModel12A);
  pages.timer.setValues = {"1", "100000000", "", "99999999"};
  EXPECT_FALSE(pages.CollectPages(prompter));
  EXPECT_EQ(prompter.Texts(),
            (std::vector<std::string>{"タイマー設定値が範囲外です。",
                                      "タイマー設定値に誤りがあります"}));
}

// The I2C address loads as three hex digits "000". Lowercase "3ff" parses as 0x3FF and reloads in
// uppercase.
TEST_F(PagesFixture, I2cAddressIsHexadecimal) {
  Open(kModel22A);
  pages.ChangeProtocol(2, prompter);
  EXPECT_EQ(pages.com.address, "000");
  pages.com.address = "3ff";
  ASSERT_TRUE(pages.CollectPages(prompter));
  EXPECT_EQ(pages.settings.i2cAddress, 0x3FF);
  pages.LoadPages();
  EXPECT_EQ(pages.com.address, "3FF");
}

// Date 0 maps times 0..2 to codes 0, 4, 5, and date 1 maps them to 3, 1, 2. SplitTimeStamp inverts
// every pair.
TEST(ViewPageRules, DateAndTimeCombineToTheStampCode) {
  const int32_t expected[2][3] = {{0, 4, 5}, {3, 1, 2}};
  for (int date = 0; date < 2; ++date) {
    for (int time = 0; time < 3; ++time) {
      int32_t code = TimeStampCode(date, time);
      EXPECT_EQ(code, expected[date][time]);
      int d = -1, t = -1;
      SplitTimeStamp(code, d, t);
      EXPECT_EQ(d, date);
      EXPECT_EQ(t, time);
    }
  }
}

// backlightOff loads right-aligned in four columns. By the table above, date 1 with time 2 stores
// code 2, and idle item 1 stores idleDisplay 3.
TEST_F(PagesFixture, ViewPageStoresItsChoices) {
  Open(kModel12A);
  EXPECT_EQ(pages.view.backlightOff, "   0");
  pages.view.date = 1;
  pages.view.time = 2;
  pages.view.idle = 1;  // "0.1秒"
  pages.view.backlightOff = "250";
  ASSERT_TRUE(pages.CollectPages(prompter));
  EXPECT_EQ(pages.settings.timeStampDisplay, 2);
  EXPECT_EQ(pages.settings.idleDisplay, 3);
  EXPECT_EQ(pages.settings.backlightOff, 250);
}

// On a QM-12A the gap loads as 10 right-aligned in five columns and allows 0..60000, so 60001 is
// refused with one message. The QM-10A accepts 99999. Under I2C the first label names SDA and the
// third is empty.
TEST(FrameFormRules, LimitsAndLabelsByModelAndProtocol) {
  MeasurementSettings s;
  s.ResetToDefaults(kModel12A);
  FrameForm f;
  f.Load(s);
  EXPECT_EQ(f.gapTime, "   10");
  EXPECT_EQ(f.UnitText(), "ｘ0.0001秒 (0～60000)");
  test::ScriptedPrompter prompter;
  f.gapTime = "60001";
  EXPECT_FALSE(f.Collect(s, prompter));
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"設定値は    0以上、60000以下です。"});
  s.ResetToDefaults(kModel10A);
  f.Load(s);
  f.gapTime = "99999";
  EXPECT_TRUE(f.Collect(s, prompter));
  EXPECT_EQ(s.frameGapTime, 99999);
  EXPECT_EQ(f.Labels()[0], "ＳＤ　開始コード");
  s.protocol = kI2c;
  f.Load(s);
  EXPECT_EQ(f.Labels()[0], "ＳＤＡ 開始コード");
  EXPECT_EQ(f.Labels()[2], "");
}

// Source 0 gives an empty string. The idle source shows trigger 0's value 250 as it is. The timer
// and counter sources show their condition values one higher, 2 as 3 and 0 as 1. The error source
// shows only text.
TEST(LogicPageRules, CurrentTextShowsTheChosenTriggersCondition) {
  std::array<TriggerSetting, kTriggerCount> t{};
  t[0].condition = 3;
  t[0].conditionValue = 250;
  t[1].condition = 4;
  t[1].conditionValue = 2;
  t[2].condition = 5;
  t[2].conditionValue = 0;
  EXPECT_EQ(LogicSourceText(t, 0), "");
  EXPECT_EQ(LogicSourceText(t, 1), "　アイドル発生：    250");
  EXPECT_EQ(LogicSourceText(t, 2), "　タイマー： 3");
  EXPECT_EQ(LogicSourceText(t, 3), "　カウンター： 1");
  EXPECT_EQ(LogicSourceText(t, 4), "　エラー発生");
}

// After switching to I2C, lineShown follows the availability codes: RD is hidden, SD, CS and EX4
// are shown, and slot SD is named SDA.
TEST_F(PagesFixture, LogicLinesFollowAvailability) {
  Open(kModel22A);
  pages.ChangeProtocol(2, prompter);  // I2C on TTL: SD and CS only of SD..CI
  std::array<bool, kLineCount> shown = pages.logic.lineShown;
  EXPECT_TRUE(shown[kSlotSd]);
  EXPECT_FALSE(shown[kSlotRd]);
  EXPECT_TRUE(shown[kSlotCs]);
  EXPECT_TRUE(shown[kSlotEx4]);
  EXPECT_EQ(pages.logic.lineNames[kSlotSd], "SDA");
}

// Right after loading, the page fields match the record, and a single counter edit is enough to
// make PagesDiffer report a difference.
TEST_F(PagesFixture, PagesDifferOnlyWhenAnEditChangesTheRecord) {
  Open(kModel12A);
  EXPECT_FALSE(pages.PagesDiffer(pages.settings));
  pages.counter.setValues[0] = "5";
  EXPECT_TRUE(pages.PagesDiffer(pages.settings));
}

}  // namespace
}  // namespace lmr::settings
