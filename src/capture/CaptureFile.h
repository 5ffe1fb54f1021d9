// The capture file (.VKD): the capture's settings snapshot and instrument status,
// optionally the logic-analyzer samples, and the records of a range of the store.
// The writer produces the current version; the reader also accepts the versions
// earlier programs and older instruments wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "capture/CaptureStore.h"
#include "platform/Progress.h"
#include "platform/Prompter.h"

namespace lmr::capture {

// Messages of the reader (caption "確認", warning icon).
inline constexpr const char* kMsgWrongFormat = "ファイル形式が違います。";
inline constexpr const char* kMsgWrongVersion =
    "ファイルバージョンが異なります、最新バージョンをインストールしてください。";

// Fixed texts of the file.
inline constexpr const char* kCaptureStartMarker = "<<## TOP Start ##>>";
inline constexpr const char* kCaptureEndMarker = "<<## TOP End ##>>";
inline constexpr const char* kCaptureFileVersion = "0201";
inline constexpr size_t kCaptureHeaderBytes = 1024;
inline constexpr size_t kOldCaptureHeaderBytes = 248;

enum class CaptureReadStatus {
  kOk,
  // Not a capture file (the start marker is missing, or the file is empty):
  // the message was shown, nothing was read and the store is empty.
  kWrongFormat,
  // A version this program does not read: the message was shown, the store is empty.
  kUnsupportedVersion,
  // The file ended early: a message naming the file was shown; everything read up
  // to that point stays in the store and in `CaptureInfo`.
  kTruncated,
  // The file could not be opened or read: a message naming the file was shown.
  kCannotOpen,
};

struct CaptureReadResult {
  CaptureReadStatus status = CaptureReadStatus::kOk;
  int fileVersion = 0;           // the file version text as a number ("0201" gives 201)
  uint32_t declaredRecords = 0;  // the record count the header gives
  uint64_t recordsRead = 0;      // record words actually present and read
  // The document's "holds data" flag: false for a file that is not a capture,
  // a version this program cannot read and a file that could not be opened.
  bool Accepted() const {
    return status == CaptureReadStatus::kOk || status == CaptureReadStatus::kTruncated;
  }
};

// Reads a capture file into the store (which it clears first) and `info`.
// Fields the file does not carry (the display-line table, view options,
// triggers, transmit list) are left as they are. Sets `headerVersion` and
// `wideRecords`. Never allocates or loops by a count beyond the data present; a
// file holding more records than the ring keeps the newest with `first`,
// `last` and `wrapped` consistent.
CaptureReadResult ReadCaptureFile(const std::filesystem::path& file, CaptureInfo& info,
                                  platform::Prompter& prompter,
                                  platform::Progress* progress = nullptr);
// The same from bytes already in memory; `name` is used in messages.
CaptureReadResult ReadCaptureBytes(std::span<const uint8_t> bytes, const std::string& name,
                                   CaptureInfo& info, platform::Prompter& prompter,
                                   platform::Progress* progress = nullptr);

// Reads only the start of `file` (marker, version, settings header) and tells
// what a read would make of it: kWrongFormat or kUnsupportedVersion for a file
// the reader refuses, kCannotOpen, kTruncated when it ends inside its header,
// else kOk (its records may still end early). Shows nothing, changes nothing.
CaptureReadStatus ProbeCaptureFile(const std::filesystem::path& file);

// Writes the current version for records `saveFirst` to `saveLast` of `info`
// (the document's save sets them to `first` and `last` first). The file is
// written beside the target and renamed over it only when complete, so a failed
// save keeps the previous file; the failure is shown (naming the file) and false
// returned.
bool WriteCaptureFile(const std::filesystem::path& file, const CaptureInfo& info,
                      platform::Prompter& prompter, platform::Progress* progress = nullptr);

// Everything before the records for `recordCount` records: start marker, file
// version, settings header and, when `captureFlags` bit 0 is set, the samples.
// Taken on the thread that owns `info`, so a background save never reads a
// header field the user-interface thread may change meanwhile.
std::vector<uint8_t> EncodeCaptureFilePrefix(const CaptureInfo& info, uint32_t recordCount);

// Writes a prepared prefix, the records of `ring` from `from` on (`count` of
// them, going forward with the wrapping successor) and the end marker through a temporary
// file. On failure returns false with the message to show (naming the file) in
// `message`; shows nothing itself.
bool WriteCaptureRecords(const std::filesystem::path& file, std::span<const uint8_t> prefix,
                         const CaptureRing& ring, int32_t from, int64_t count, std::string& message,
                         platform::Progress* progress = nullptr);

}  // namespace lmr::capture
