// The automatic-save request and its worker thread.
#include "capture/AutoSave.h"

#include <string>
#include <system_error>
#include <vector>

#include "capture/CaptureFile.h"
#include "platform/Archive.h"

namespace lmr::capture {
namespace {

// The worker body: writes the prepared header and the range, notes how far
// the periodic chunks reach without a gap, then clears the busy flag whatever
// happened.
void AutoSaveWorker(CaptureInfo& info, std::filesystem::path file, std::vector<uint8_t> prefix,
                    int32_t from, int64_t count, bool periodic, int32_t next,
                    platform::Prompter* prompter) {
  std::string message;
  const bool written = WriteCaptureRecords(file, prefix, info.ring, from, count, message);
  if (periodic) {
    // A chunk dropped meanwhile (-2) stays a gap.
    int32_t reached = info.autoSavedNext.load(std::memory_order_acquire);
    const bool continues = reached == from || (reached == -1 && from == 0);
    info.autoSavedNext.compare_exchange_strong(reached, written && continues ? next : -2,
                                               std::memory_order_acq_rel);
  }
  if (!written && prompter)
    prompter->Message(message, platform::kCaptionConfirm, platform::Icon::Warning);
  info.autoSaveBusy.store(false, std::memory_order_release);
}

}  // namespace

std::string AutoSaveFileName(int autoSavePrefix, std::time_t when, int sequence) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
  std::string name =
      std::string(autoSavePrefix == 0 ? kAutoSavePrefixTrigger : kAutoSavePrefixPeriodic) + stamp;
  if (sequence > 1) {
    name += '_';
    name += std::to_string(sequence);
  }
  return name + ".VKD";
}

std::filesystem::path AutoSavePath(const std::filesystem::path& folder, int autoSavePrefix,
                                   std::time_t when) {
  return folder / AutoSaveFileName(autoSavePrefix, when);
}

std::filesystem::path UnusedAutoSavePath(const std::filesystem::path& folder, int autoSavePrefix,
                                         std::time_t when) {
  // Anything at the name counts as taken, a dangling link too. A name whose
  // state cannot be read is tried: the write then fails with its own message.
  for (int sequence = 1;; ++sequence) {
    auto path = folder / AutoSaveFileName(autoSavePrefix, when, sequence);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return path;
  }
}

int32_t RequestAutoSave(CaptureInfo& info, int kind, int32_t from, int32_t to,
                        const AutoSaveSetup& setup) {
  const int32_t next = NextIndex(to);
  // A dropped periodic chunk leaves a gap no later chunk closes.
  const auto drop = [&] {
    if (kind == 2) info.autoSavedNext.store(-2, std::memory_order_release);
    return next;
  };
  if (info.autoSaveBusy.load(std::memory_order_acquire)) return drop();
  if (kind == 0 || kind == 1) info.autoSavePrefix = 0;
  if (kind == 2) info.autoSavePrefix = 1;
  if (kind >= 0 && kind <= 2) info.autoSaveKind = kind;
  info.saveFirst = from;
  info.saveLast = to;
  std::error_code ec;
  if (setup.folder.empty() || !std::filesystem::is_directory(setup.folder, ec)) return drop();

  // The previous worker has cleared its flag; collect its thread.
  if (info.autoSaveWorker.joinable()) info.autoSaveWorker.join();
  const int64_t count = RecordCount(info, from, to);
  auto prefix = EncodeCaptureFilePrefix(info, static_cast<uint32_t>(count));
  // The previous automatic file is complete by now (its worker was collected
  // above), so the name is chosen against every earlier automatic file.
  auto file = UnusedAutoSavePath(setup.folder, info.autoSavePrefix, setup.now());
  info.autoSaveBusy.store(true, std::memory_order_release);
  try {
    info.autoSaveWorker = std::thread(AutoSaveWorker, std::ref(info), file, std::move(prefix), from,
                                      count, kind == 2, next, setup.prompter);
  } catch (const std::system_error& e) {
    // No thread: nothing will clear the flag, so clear it here and say why.
    info.autoSaveBusy.store(false, std::memory_order_release);
    drop();
    if (setup.prompter) {
      setup.prompter->Message(platform::ArchiveErrorMessage(platform::ArchiveError::WriteFailed,
                                                            e.code().value(), file),
                              platform::kCaptionConfirm, platform::Icon::Warning);
    }
  }
  return next;
}

void WaitForAutoSave(CaptureInfo& info) {
  if (info.autoSaveWorker.joinable()) info.autoSaveWorker.join();
}

}  // namespace lmr::capture
