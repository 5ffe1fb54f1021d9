// Settings files (.vks) and the remembered settings (lmr2.ini): one binary
// stream of a MeasurementSettings record, written as version "0202" and read
// in every version the instrument's programs have written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/Archive.h"
#include "platform/Prompter.h"
#include "settings/MeasurementSettings.h"

namespace lmr::settings {

inline constexpr const char* kSettingsStartMarker = "<<## Qm TOP Start ##>>";
inline constexpr const char* kSettingsEndMarker = "<<## Qm TOP End ##>>";
inline constexpr int kSettingsFileVersion = 202;
// Length of a version "0202" stream.
inline constexpr size_t kSettingsFileSize = 29452;
inline constexpr const char* kRememberedSettingsName = "lmr2.ini";

inline constexpr const char* kMsgSettingsNotFound =
    "ファイルが見つかりません。\nファイル名を確認して再実行してください。";
inline constexpr const char* kMsgSettingsWrongFormat = "ファイル形式が違います。";
inline constexpr const char* kMsgSettingsVersion =
    "ファイルバージョンが異なります、最新バージョンをインストールしてください。";

// What became of a read.
enum class SettingsReadStatus {
  Loaded,              // a known version was read completely
  NewerReset,          // a newer version: the record was reset to the QM-12A defaults
  NotFound,            // the file cannot be opened; record unchanged
  WrongFormat,         // no start marker; record unchanged
  UnsupportedVersion,  // an unknown older version; record unchanged
  Damaged,             // the stream ended early or could not be read; the fields
                       // read so far are in the record
};

struct SettingsReadReport {
  SettingsReadStatus status = SettingsReadStatus::NotFound;
  int64_t version = 0;  // the number of the version text, when one was read
  platform::ArchiveError archiveError = platform::ArchiveError::None;
  int systemError = 0;
};

// Writes the whole "0202" stream.
void WriteSettingsStream(const MeasurementSettings& settings, platform::ArchiveWriter& out);
// Reads a stream of any accepted version into `settings` without showing anything.
SettingsReadReport ReadSettingsStream(MeasurementSettings& settings, platform::ArchiveReader& in);

// Saves `settings` to `path` through a temporary file that replaces `path`
// only when complete. On failure shows the error (naming the file) and
// returns false; an existing file at `path` is then left as it was.
bool SaveSettingsFile(const MeasurementSettings& settings, const std::filesystem::path& path,
                      platform::Prompter& prompter);

// Reads `path` into `settings`, showing the reader's messages (warning icon,
// caption "確認"). True when a known version was read completely or a newer
// one reset the record. The caller runs Normalize() afterwards either way.
bool LoadSettingsFile(MeasurementSettings& settings, const std::filesystem::path& path,
                      platform::Prompter& prompter, SettingsReadReport* report = nullptr);

// <documents>/Vornak/Lumarest2/lmr2.ini.
std::filesystem::path RememberedSettingsPath(const std::filesystem::path& documents);

// The document's start-up: ResetToDefaults(120); then, when lmr2.ini exists,
// LoadSettingsFile and Normalize; when the folder is missing it is created.
// The line tables are rebuilt last. Returns true when a remembered file was read.
bool LoadRememberedSettings(const std::filesystem::path& documents, MeasurementSettings& settings,
                            platform::Prompter& prompter);
// The document's shut-down: writes lmr2.ini, creating the folder when needed.
bool SaveRememberedSettings(const std::filesystem::path& documents,
                            const MeasurementSettings& settings, platform::Prompter& prompter);

}  // namespace lmr::settings
