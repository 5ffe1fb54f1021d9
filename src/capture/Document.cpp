// The document's new, open and save steps.
#include "capture/Document.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "capture/AutoSave.h"
#include "settings/SettingsFile.h"

namespace lmr::capture {

CLumarestDoc::CLumarestDoc(platform::Prompter& prompter) : prompter_(prompter) {
  settings.ResetToDefaults(settings::kModel12A);
}

void CLumarestDoc::RebuildCaptureLines() {
  auto& s = captureInfo.settings;
  s.BuildLineTable(settings.signalNameStyle);
  s.BuildLineAvailability();
  // The chart counts the live display choice against the capture's lines.
  captureInfo.shownLineCount = settings::ShownLineCount(s.protocol, s.lineInterface,
                                                        settings.displayLines, s.lineAvailability);
}

void CLumarestDoc::SetPath(const std::filesystem::path& file) {
  pathName_ = file;
  title_ = file.filename().string();
}

bool CLumarestDoc::OnNewDocument() {
  // A running automatic save still reads the records it was given.
  WaitForAutoSave(captureInfo);
  pathName_.clear();
  title_ = kUntitled;

  for (size_t k = 0; k < settings::kTimerCount; ++k)
    captureInfo.device.timer.entries[k].setValue = settings.timers[k].setValue;
  for (size_t k = 0; k < settings::kCounterCount; ++k)
    captureInfo.device.counter.entries[k].setValue = settings.counters[k].setValue;

  Clear(captureInfo);
  TakeOverSettings(captureInfo, settings);
  RebuildCaptureLines();
  lineState.ResetControlLines();
  return true;
}

namespace {

// Whether `file` can be opened for reading; otherwise the reason.
bool CanRead(const std::filesystem::path& file, std::string& reason) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    reason = std::strerror(EISDIR);
    return false;
  }
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace

CaptureReadResult CLumarestDoc::OpenCapture(const std::filesystem::path& file,
                                            platform::Progress* progress) {
  // As with the file commands of any document program, a file that cannot be
  // opened is reported before anything of the current capture is dropped.
  std::string reason;
  if (!CanRead(file, reason)) {
    prompter_.Message("ファイル「" + file.string() + "」を開けません。(" + reason + ")",
                      platform::kCaptionConfirm, platform::Icon::Warning);
    CaptureReadResult r;
    r.status = CaptureReadStatus::kCannotOpen;
    return r;
  }
  WaitForAutoSave(captureInfo);
  Clear(captureInfo);
  CaptureReadResult r = ReadCaptureFile(file, captureInfo, prompter_, progress);
  holdsData = r.Accepted();
  RebuildCaptureLines();
  if (r.status != CaptureReadStatus::kCannotOpen) SetPath(file);
  return r;
}

bool CLumarestDoc::SaveCapture(const std::filesystem::path& file, platform::Progress* progress) {
  // The save range belongs to a running automatic save until it ends.
  WaitForAutoSave(captureInfo);
  captureInfo.saveFirst = captureInfo.first;
  captureInfo.saveLast = captureInfo.last;
  if (!WriteCaptureFile(file, captureInfo, prompter_, progress)) return false;
  SetPath(file);
  return true;
}

bool CLumarestDoc::ReadRememberedSettings(const std::filesystem::path& documents) {
  return settings::LoadRememberedSettings(documents, settings, prompter_);
}

bool CLumarestDoc::WriteRememberedSettings(const std::filesystem::path& documents) {
  return settings::SaveRememberedSettings(documents, settings, prompter_);
}

}  // namespace lmr::capture
