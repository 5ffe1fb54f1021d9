// The export dialog's checks of what the user typed.
#include <gtest/gtest.h>

#include "export/ExportOptions.h"

namespace lmr::exporter {
namespace {

// FileTypeOf goes by the last extension alone, in any letter case, and a bare "txt" or "csv" with
// no dot counts as that type; "x.csv.bak" and "x.text" get kFileNone. CheckFileName returns no
// message for a name it accepts.
TEST(ExportChecks, FileNames) {
  struct Case {
    const char* name;
    int type;
  } cases[] = {
      {"out.txt", kFileText}, {"OUT.TXT", kFileText}, {"a.TxT", kFileText},     {"txt", kFileText},
      {"x.csv", kFileCsv},    {"CSV", kFileCsv},      {"x.csv.bak", kFileNone}, {"xt", kFileNone},
      {"x.text", kFileNone},  {"", kFileNone},
  };
  for (const auto& tc : cases) EXPECT_EQ(FileTypeOf(tc.name), tc.type) << tc.name;
  EXPECT_EQ(CheckFileName(""), (CheckMessage{"ファイル名を入力してください", "Error"}));
  EXPECT_EQ(CheckFileName("a.csv.bak"),
            (CheckMessage{"保存ファイル名の拡張子が異なります", "Error"}));
  EXPECT_EQ(CheckFileName("a.Csv"), std::nullopt);
}

TEST(ExportChecks, LineLength) {
  struct Case {
    const char* text;
    const char* message;  // nullptr: accepted
    int value;
  } cases[] = {
      {"10", nullptr, 10},
      {"9", "１行の文字数は１０以上です", 0},
      {"0x10", nullptr, 16},
      {"012", nullptr, 10},
      {"12a", "１行の文字数が数値以外です", 0},
      {"", "１行の文字数は１０以上です", 0},
      {"-50", "１行の文字数は１０以上です", 0},
      {"99999999999", nullptr, 2147483647},
  };
  for (const auto& tc : cases) {
    int value = 0;
    auto message = CheckLineLength(tc.text, value);
    if (tc.message == nullptr) {
      EXPECT_EQ(message, std::nullopt) << tc.text;
      EXPECT_EQ(value, tc.value) << tc.text;
    } else {
      EXPECT_EQ(message, (CheckMessage{tc.message, "確認"})) << tc.text;
      // value is reset to 0 before each case, so this checks that a rejected text writes nothing
      // but 0 into it.
      EXPECT_EQ(value, 0) << tc.text;
    }
  }
}

// Positions are accepted from 1 up to one less than the total count passed in; with a total of 1
// none can be accepted.
TEST(ExportChecks, StartPosition) {
  int value = 0;
  EXPECT_EQ(CheckStartPosition("99", 100, value), std::nullopt);
  EXPECT_EQ(value, 99);
  EXPECT_EQ(CheckStartPosition("100", 100, value),
            (CheckMessage{"出力開始文字位置は全文字数（100）未満です", "確認"}));
  EXPECT_EQ(CheckStartPosition("0", 100, value),
            (CheckMessage{"出力開始文字位置は１以上です", "確認"}));
  EXPECT_EQ(CheckStartPosition("5x", 100, value),
            (CheckMessage{"出力開始文字位置が数値以外です", "確認"}));
  EXPECT_EQ(CheckStartPosition("1", 1, value),
            (CheckMessage{"出力開始文字位置は全文字数（1）未満です", "確認"}));
  // The three rejections above leave value as the last accepted call set it.
  EXPECT_EQ(value, 99);
}

}  // namespace
}  // namespace lmr::exporter
