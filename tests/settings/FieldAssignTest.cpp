// Setting fields by path through the pages' rules, as `settings set` does.
#include <gtest/gtest.h>

#include "settings/FieldAssign.h"
#include "support/Doubles.h"

namespace lmr::settings {
namespace {

// Open resets the settings to a model's defaults and loads them into the pages, so each assignment
// runs under that model's page rules.
struct AssignFixture : ::testing::Test {
  SettingsPages pages;
  test::ScriptedPrompter prompter;
  void Open(int32_t model) {
    pages.settings.ResetToDefaults(model);
    pages.LoadPages();
  }
  // The first message or reason of a refused assignment, or "" when collected.
  std::string Set(const std::string& path, const std::string& value) {
    auto r = AssignField(pages, path, value, prompter);
    // A refusal without its own reason returns the prompter's first message, which is why the
    // cases clear the messages before each Set.
    if (!r.ok) return r.reason.empty() ? prompter.messages.front().text : r.reason;
    if (!pages.CollectPages(prompter)) return prompter.messages.front().text;
    return "";
  }
};

TEST_F(AssignFixture, AcceptedValuesAreStoredAsThePagesStoreThem) {
  Open(kModel10A);
  EXPECT_EQ(Set("baudRate", "123456"), "");
  // 123456 is kept as 123400 rather than refused.
  EXPECT_EQ(pages.settings.baudRate, 123400);
  EXPECT_EQ(Set("baudRate", "19200"), "");
  EXPECT_EQ(pages.settings.baudRate, 19200);
  // 19200 leaves the arbitrary-rate flag off.
  EXPECT_FALSE(pages.com.arbitrary);
  Open(kModel22A);
  EXPECT_EQ(Set("protocol", "2"), "");
  // Protocol 2 on this model also switches the line interface to kTtl and the rate to 100000.
  EXPECT_EQ(pages.settings.lineInterface, kTtl);
  EXPECT_EQ(pages.settings.baudRate, 100000);
  EXPECT_EQ(Set("timers[0].setValue", "100"), "");
  EXPECT_EQ(pages.settings.timers[0].setValue, 100);
  EXPECT_EQ(Set("triggers[2].action", "5"), "");
  EXPECT_EQ(Set("triggers[2].actionValue2", "30"), "");
  EXPECT_EQ(pages.settings.triggers[2].action, 5);
  EXPECT_EQ(pages.settings.triggers[2].actionValue2, 30);
  EXPECT_EQ(Set("triggers[0].lineConditions[1]", "4"), "");
  EXPECT_EQ(Set("triggers[0].lineConditions[2]", "3"), "");
  // Setting condition 2 to 3 puts condition 1 back to 0, so the earlier 4 does not stay.
  EXPECT_EQ(pages.settings.triggers[0].lineConditions[1], 0);
  EXPECT_EQ(Set("timeStampDisplay", "4"), "");
  EXPECT_EQ(pages.settings.timeStampDisplay, 4);
  EXPECT_EQ(Set("charFormat", "0x0427"), "");  // 7 bit, stop 2, cross
  EXPECT_EQ(pages.settings.charFormat, 0x0427);
}

// The messages come from the pages; an empty expected text means the value was accepted and
// collected.
TEST_F(AssignFixture, RefusedValuesCarryThePagesMessage) {
  struct {
    int32_t model;
    const char* path;
    const char* value;
    const char* message;
  } cases[] = {
      {kModel12A, "timers[1].setValue", "100000000", "タイマー設定値が範囲外です。"},
      {kModel12A, "counters[0].setValue", "-1", "カウンタ設定値が範囲外です。"},
      {kModel12A, "baudRate", "921601", "速度値が範囲外です。"},
      {kModel10A, "baudRate", "49", "速度値が範囲外です。"},
      {kModel12A, "backlightOff", "251", "バックライト自動消灯　設定値が範囲外です(0～250)。"},
      {kModel12A, "laTriggerCount", "0", "トリガー回数値が範囲外です。"},
      {kModel12A, "frameGapTime", "60001", "設定値は    0以上、60000以下です。"},
      {kModel12A, "triggers[0].action", "6", ""},
      {kModel12A, "triggers[1].condition", "4", ""},
  };
  for (const auto& c : cases) {
    Open(c.model);
    prompter.messages.clear();
    std::string got = Set(c.path, c.value);
    EXPECT_EQ(got, c.message) << c.path;
  }
  Open(kModel12A);
  EXPECT_EQ(Set("triggers[0].action", "6"), "");
  // Action 6 is accepted, but then an actionValue1 of 4 is refused with a range message.
  EXPECT_EQ(Set("triggers[0].actionValue1", "4"), "設定値が範囲外です。");
}

// Fields no page edits, unknown names, values the model or protocol rules out and pages the model
// lacks are all refused; unknown names get a different message from unedited fields.
TEST_F(AssignFixture, FieldsNoPageEditsAreRefused) {
  Open(kModel12A);
  EXPECT_EQ(Set("model", "220"), "model はどのページも編集しません。");
  EXPECT_EQ(Set("backlightLevel", "3"), "backlightLevel はどのページも編集しません。");
  EXPECT_EQ(Set("txEntries[0].count", "3"), "txEntries[0].count はどのページも編集しません。");
  EXPECT_EQ(Set("nothing", "3"), "nothing という項目はありません。");
  EXPECT_NE(Set("protocol", "2"), "");  // no SPI on a QM-12A
  EXPECT_NE(Set("ttlLevel", "40"), "");
  EXPECT_NE(Set("baudRate", "fast"), "");
  // i2cAddress is refused while the protocol is not I2C.
  EXPECT_EQ(Set("i2cAddress", "5"), "i2cAddress は I2C のときだけ編集できます。");
  Open(kModel10A);
  EXPECT_EQ(Set("laEnabled", "255"), "QM-10A にはロジアナのページがありません。");
}

}  // namespace
}  // namespace lmr::settings
