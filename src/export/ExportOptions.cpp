// The export dialog's checks of file name, line length and start position.
#include "export/ExportOptions.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace lmr::exporter {
namespace {

// Only `a` is folded to lower case, so `b` must be given in lower case; strings of different
// length never match.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

enum class NumberRead { kOk, kTrailing };

// strtol with base 0: decimal, "0x" hexadecimal or leading-0 octal. Values
// beyond the int range are held to it.
NumberRead ReadNumber(std::string_view text, long long& value) {
  // An empty text leaves `end` at the terminator and reads as 0, so it is refused as too small
  // rather than as not a number; strtoll also accepts leading whitespace and a sign.
  std::string s(text);
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(s.c_str(), &end, 0);
  // Any character left after the number, as in "12a" or "1.5", makes the text not a number.
  if (*end != '\0') return NumberRead::kTrailing;
  // Clamping here, before the callers narrow to int, keeps "99999999999" at INT_MAX instead of
  // wrapping.
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return NumberRead::kOk;
}

CheckMessage Confirm(std::string text) { return {std::move(text), platform::kCaptionConfirm}; }

}  // namespace

int FileTypeOf(std::string_view fileName) {
  // "data.TXT" gives the tail "TXT" and so text; "txt" alone counts as text too; "a.tx" gives
  // ".tx" and no type.
  std::string_view tail = fileName.size() > 3 ? fileName.substr(fileName.size() - 3) : fileName;
  if (EqualsNoCase(tail, "txt")) return kFileText;
  if (EqualsNoCase(tail, "csv")) return kFileCsv;
  return kFileNone;
}

std::optional<CheckMessage> CheckFileName(std::string_view fileName) {
  if (fileName.empty()) return CheckMessage{kMsgNoFileName, platform::kCaptionError};
  if (FileTypeOf(fileName) == kFileNone)
    return CheckMessage{kMsgWrongExtension, platform::kCaptionError};
  return std::nullopt;
}

std::optional<CheckMessage> CheckLineLength(std::string_view text, int& lineLength) {
  long long v = 0;
  if (ReadNumber(text, v) != NumberRead::kOk) return Confirm(kMsgLineLengthNotNumber);
  if (v < kMinLineLength) return Confirm(kMsgLineLengthTooSmall);
  lineLength = static_cast<int>(v);
  return std::nullopt;
}

std::string StartTooLargeMessage(int64_t recordsHeld) {
  return "出力開始文字位置は全文字数（" + std::to_string(recordsHeld) + "）未満です";
}

std::optional<CheckMessage> CheckStartPosition(std::string_view text, int64_t recordsHeld,
                                               int& startPosition) {
  long long v = 0;
  if (ReadNumber(text, v) != NumberRead::kOk) return Confirm(kMsgStartNotNumber);
  // Zero and negative positions are refused, and the upper bound is exclusive: with 100 records
  // held, 99 is accepted and 100 refused.
  if (v <= 0) return Confirm(kMsgStartTooSmall);
  if (v >= recordsHeld) return Confirm(StartTooLargeMessage(recordsHeld));
  startPosition = static_cast<int>(v);
  return std::nullopt;
}

}  // namespace lmr::exporter
