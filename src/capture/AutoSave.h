// Automatic saving during a measurement: a background worker writes the capture
// file of a fixed record range while reception goes on appending after it.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "capture/CaptureStore.h"
#include "platform/Prompter.h"

namespace lmr::capture {

inline constexpr const char* kAutoSavePrefixTrigger = "LmrTrigsv_";
inline constexpr const char* kAutoSavePrefixPeriodic = "LmrAuto_";

// The sizes (megabytes) a periodic automatic-save file may be chosen to have,
// and the records one megabyte holds.
inline constexpr int kAutoSaveFileSizes[] = {1, 2, 4, 8, 16, 32};
inline constexpr int32_t kAutoSaveRecordsPerMb = 250000;

// Records per periodic file for a file size in megabytes; 0 for a size that
// is not offered (the chunk then stays as it was).
constexpr int32_t AutoSaveChunkFor(int sizeMb) {
  for (int size : kAutoSaveFileSizes)
    if (size == sizeMb) return sizeMb * kAutoSaveRecordsPerMb;
  return 0;
}

// Where and how automatic saves are written.
struct AutoSaveSetup {
  // The automatic-save folder of the environment settings. A missing folder
  // drops every request silently.
  std::filesystem::path folder;
  // Shows the message of a save that failed. It is called on the worker
  // thread: a window-system prompter must hand the message to its own thread.
  platform::Prompter* prompter = nullptr;
  // The wall clock that names the files.
  std::function<std::time_t()> now = [] { return std::time(nullptr); };
};

// "LmrTrigsv_" (prefix 0) or "LmrAuto_" (prefix 1) followed by the local date and
// time as "%Y%m%d_%H%M%S.VKD". That is the name of the first file of a second;
// the `sequence`-th file of the same second (2, 3, ...) carries "_<sequence>"
// before the extension, so it sorts after the first.
std::string AutoSaveFileName(int autoSavePrefix, std::time_t when, int sequence = 1);
// The folder and the file name of the first file of that second joined with "/".
std::filesystem::path AutoSavePath(const std::filesystem::path& folder, int autoSavePrefix,
                                   std::time_t when);
// The first name of that second under which `folder` holds nothing yet, so an
// automatic save never replaces an earlier file, however fast saves follow.
std::filesystem::path UnusedAutoSavePath(const std::filesystem::path& folder, int autoSavePrefix,
                                         std::time_t when);

// Starts an automatic save of records `from` to `to` and returns the successor of
// `to`. Dropped (still returning the successor, so the records of a dropped
// chunk are never saved automatically) while a save is running or when the
// folder is missing. Kinds 0 and 1 are trigger saves, 2 a periodic save. Runs on
// the user-interface thread, which takes the header for the worker here.
int32_t RequestAutoSave(CaptureInfo& info, int kind, int32_t from, int32_t to,
                        const AutoSaveSetup& setup);

// Waits for a running automatic save to end.
void WaitForAutoSave(CaptureInfo& info);

}  // namespace lmr::capture
