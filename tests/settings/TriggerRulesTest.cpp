// Trigger row texts and the condition, action and history dialogs' rules.
#include <gtest/gtest.h>

#include "settings/TriggerRules.h"
#include "support/Doubles.h"

namespace lmr::settings {
namespace {

// A default TriggerSetting shows error-occurred, buzzer and history disabled.
TEST(TriggerTexts, NewRecordAndEveryKind) {
  TriggerSetting t;
  EXPECT_EQ(ConditionText(t), "エラー発生");
  EXPECT_EQ(ActionText(t), "ブザー");
  EXPECT_EQ(HistoryText(t), "□無効");
  t.condition = 3;
  t.conditionValue = 42;
  // The idle-time value is right-aligned in a fixed-width field.
  EXPECT_EQ(ConditionText(t), "アイドル発生：     42");
  t.condition = 5;
  t.conditionValue = 1;
  // The counter condition shows the stored value plus one: 1 is shown as 2.
  EXPECT_EQ(ConditionText(t), "カウンタ： 2");
  struct {
    uint8_t action;
    int16_t v1, v2;
    uint8_t tx;
    const char* text;
  } cases[] = {{2, 10, 0, 0, "遅延時間後停止：   10 秒"},
               {3, 5, 0, 0, "一定受信後停止：    5 文字"},
               {4, 0, 0, 11, "送信： 12"},
               {5, 100, 20, 0, "保存：－ 100 ：＋  20"},
               {6, 2, 0, 0, "タイマー： 03"},
               {9, 3, 0, 0, "外部出力： 04"}};
  for (const auto& c : cases) {
    t.action = c.action;
    t.actionValue1 = c.v1;
    t.actionValue2 = c.v2;
    t.txNumber = c.tx;
    EXPECT_EQ(ActionText(t), c.text);
  }
  t.historyEnabled = 0xFF;
  EXPECT_EQ(HistoryText(t), "■有効");
}

TEST(ActionDialog, ChoosingSaveAfterADelayOpensWithZeroRanges) {
  TriggerSetting t;
  t.action = 2;
  t.actionValue1 = 10;
  ActionForm f;
  f.Load(t);
  EXPECT_EQ(f.text1, "  10");
  // Choosing a kind other than the stored one fills the texts with that kind's starting values:
  // zero ranges for save.
  f.Select(5, t);
  EXPECT_EQ(f.text1, "   0");
  EXPECT_EQ(f.text2, "   0");
  f.Select(2, t);  // back to the stored kind: its values again
  EXPECT_EQ(f.text1, "  10");
  // External output starts at "1" with time " 100". Applying "2" stores 1, the entered number
  // minus one, with choice 1 and time 100.
  f.Select(9, t);
  EXPECT_EQ(f.text1, "1");
  EXPECT_EQ(f.text2, " 100");
  test::ScriptedPrompter prompter;
  f.text1 = "2";
  f.choice = 1;
  EXPECT_TRUE(f.Apply(t, prompter));
  EXPECT_EQ(t.action, 9);
  EXPECT_EQ(t.actionValue1, 1);
  EXPECT_EQ(t.actionValue2, 1);
  EXPECT_EQ(t.actionValue3, 100);
  // QM-10A offers 9 actions; on QM-12A the last item is external output.
  EXPECT_EQ(ActionItems(kModel10A).size(), 9u);
  EXPECT_EQ(ActionItems(kModel12A).back().text, "外部出力");
}

TEST(ActionDialog, RejectedValuesKeepTheOldOnes) {
  struct {
    uint8_t action;
    const char* t1;
    const char* t2;
    const char* message;
  } cases[] = {{6, "0", "", "設定値が範囲外です。"},
               {8, "9", "", "設定値が範囲外です。"},
               {4, "51", "   5", "設定値が範囲外です。"},
               {3, " ", "", "設定値に誤りがあります"},
               {9, "5", "   7", "出力番号が範囲外です。"},
               {9, "", "   7", "出力番号に誤りがあります"},
               {9, "1", "10000", "設定時間値が範囲外です。"},
               {9, "1", "", "設定時間に誤りがあります"}};
  for (const auto& c : cases) {
    TriggerSetting t;
    t.action = c.action;
    t.actionValue1 = 1;
    t.actionValue3 = 7;
    t.txNumber = 3;
    TriggerSetting before = t;
    ActionForm f;
    f.Load(t);
    f.text1 = c.t1;
    f.text2 = c.t2;
    test::ScriptedPrompter prompter;
    EXPECT_FALSE(f.Apply(t, prompter)) << c.message;
    ASSERT_EQ(prompter.messages.size(), 1u) << c.message;
    EXPECT_EQ(prompter.messages[0].text, c.message);
    EXPECT_EQ(t.txNumber, before.txNumber);
    EXPECT_EQ(t.actionValue3, before.actionValue3);
  }
}

TEST(ConditionDialog, ValueResetAndCopyBackOfTheChosenKindOnly) {
  TriggerSetting t;
  t.condition = 4;
  t.conditionValue = 2;
  t.errorMask = 0x80;
  ConditionForm f;
  f.Load(t);
  // Condition 4 shows its stored value plus one: 2 is shown as "3".
  EXPECT_EQ(f.value, "3");
  f.Select(3, t);
  EXPECT_EQ(f.value, "     1");
  f.Select(5, t);
  EXPECT_EQ(f.value, "1");
  f.Select(1, t);
  f.work.errorMask = 0x41;
  // Apply copies only the fields of the chosen kind. Here the error mask is copied, while
  // matchLines keeps 3 and conditionValue keeps 2.
  f.work.matchLines = 1;  // belongs to character match: not copied
  test::ScriptedPrompter prompter;
  EXPECT_TRUE(f.Apply(t, prompter));
  EXPECT_EQ(t.condition, 1);
  EXPECT_EQ(t.errorMask, 0x41);
  EXPECT_EQ(t.matchLines, 3);
  EXPECT_EQ(t.conditionValue, 2);

  t.condition = 4;
  f.Load(t);
  // "0" is out of range once shown as value + 1; the stored value stays 2.
  f.value = "0";
  EXPECT_FALSE(f.Apply(t, prompter));
  EXPECT_EQ(prompter.Texts().back(), "設定値が範囲外です。");
  EXPECT_EQ(t.conditionValue, 2);
}

TEST(ConditionDialog, OneEdgeAtATimeAndQm10aEdgeCodes) {
  std::array<uint8_t, 10> codes{};
  // An edge code on one line clears edges on the other lines, while a level code such as 2 leaves
  // them alone.
  SetLineCondition(codes, 1, 4);  // DTR falling
  SetLineCondition(codes, 0, 2);  // RTS high: not an edge, DTR stays
  EXPECT_EQ(codes[1], 4);
  SetLineCondition(codes, 2, 3);  // CTS rising turns DTR back to don't care
  EXPECT_EQ(codes[1], 0);
  EXPECT_EQ(codes[2], 3);
  EXPECT_EQ(codes[0], 2);
  // The rising flag gives 1, falling gives 2 and both give 3.
  EXPECT_EQ(EdgeCode(true, true), 3);
  EXPECT_EQ(EdgeCode(true, false), 1);
  EXPECT_EQ(EdgeCode(false, true), 2);
  EXPECT_EQ(EdgeCode(false, false), 0);
}

TEST(ConditionDialog, LinesShownByModelAndInterface) {
  // Counts how many of the 10 trigger lines are shown for each model and interface.
  auto count = [](std::array<bool, 10> a) { return std::count(a.begin(), a.end(), true); };
  EXPECT_EQ(count(TriggerLinesShown(kModel10A, kRs422)), 0);
  EXPECT_EQ(count(TriggerLinesShown(kModel10A, kRs232c)), 6);
  EXPECT_EQ(count(TriggerLinesShown(kModel32A, kRs232c)), 10);
  EXPECT_EQ(count(TriggerLinesShown(kModel32A, kRs422)), 4);
  auto ttl = TriggerLinesShown(kModel12A, kTtl);
  EXPECT_EQ(count(ttl), 6);
  EXPECT_TRUE(ttl[0] && ttl[2] && !ttl[1]);
}

TEST(HistoryDialog, NumberCheckedOnlyForTimerOrCounterSave) {
  TriggerSetting t;
  HistoryForm f;
  f.Load(t);
  f.enabled = true;
  f.extra = 2;
  // "4" is stored as 3, the entered number minus one; "5" is rejected while extra is 2.
  f.number = "4";
  test::ScriptedPrompter prompter;
  EXPECT_TRUE(f.Apply(t, prompter));
  EXPECT_EQ(t.historyEnabled, 0xFF);
  EXPECT_EQ(t.historyExtra, 2);
  EXPECT_EQ(t.historyNumber, 3);
  f.number = "5";
  EXPECT_FALSE(f.Apply(t, prompter));
  EXPECT_EQ(t.historyNumber, 3);
  // With extra 0 the number is not checked, so "5" passes; the single message is the earlier
  // rejection.
  f.extra = 0;
  EXPECT_TRUE(f.Apply(t, prompter));
  EXPECT_EQ(prompter.messages.size(), 1u);
}

}  // namespace
}  // namespace lmr::settings
