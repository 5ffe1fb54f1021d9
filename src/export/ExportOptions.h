// The options of one export run and the checks the export dialog applies to
// what the user typed, with their messages.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Prompter.h"

namespace lmr::exporter {

enum FileType : int {
  kFileNone = 0,
  kFileText = 1,
  kFileCsv = 2,
};

struct ExportOptions {
  int lineLength = 50;    // records per block (continuous), cells per row at most (frame)
  int halfWidth = 0;      // 0 full-width character cells, 1 half-width
  int controlLines = 0;   // 1: also write the control-line lines
  int startPosition = 1;  // 1-based number of the first record, counted from the oldest
  // 1: the time of each block's or row's first record before its lines ("時刻"):
  // a column in CSV, a prefix in text. Off, the files are as without it.
  int time = 0;
  std::filesystem::path fileName;
  int fileType = kFileText;
};

// Smallest accepted line length.
inline constexpr int kMinLineLength = 10;

// A refusal of the export dialog: the text and its caption (information icon).
struct CheckMessage {
  std::string text;
  std::string caption;
  bool operator==(const CheckMessage&) const = default;
};

// The file type from the last three characters of the name (the whole name
// when it is three characters or shorter), compared without regard to case:
// "txt" text, "csv" CSV, anything else kFileNone.
int FileTypeOf(std::string_view fileName);
// The refusal for a file name, or nothing when its type is text or CSV.
std::optional<CheckMessage> CheckFileName(std::string_view fileName);
// Reads the line length as a C integer conversion with base 0 reads it.
std::optional<CheckMessage> CheckLineLength(std::string_view text, int& lineLength);
// Reads the start position the same way; it must lie below `recordsHeld`.
std::optional<CheckMessage> CheckStartPosition(std::string_view text, int64_t recordsHeld,
                                               int& startPosition);

inline constexpr const char* kMsgNoFileName = "ファイル名を入力してください";
inline constexpr const char* kMsgWrongExtension = "保存ファイル名の拡張子が異なります";
inline constexpr const char* kMsgLineLengthNotNumber = "１行の文字数が数値以外です";
inline constexpr const char* kMsgLineLengthTooSmall = "１行の文字数は１０以上です";
inline constexpr const char* kMsgStartNotNumber = "出力開始文字位置が数値以外です";
inline constexpr const char* kMsgStartTooSmall = "出力開始文字位置は１以上です";
inline constexpr const char* kMsgExportDone = "ファイル出力が完了しました";
// "出力開始文字位置は全文字数（N）未満です"
std::string StartTooLargeMessage(int64_t recordsHeld);

}  // namespace lmr::exporter
