// The document's new, open and save steps.
#include "capture/Document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "capture/AutoSave.h"
#include "platform/Archive.h"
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
  MarkSaved();
  return true;
}

void CLumarestDoc::SettingsEdited() {
  if (captureInfo.Empty()) TakeOverSettings(captureInfo, settings);
  RebuildCaptureLines();
}

void CLumarestDoc::AdoptCapture(CaptureInfo& received, const settings::MeasurementSettings& live) {
  settings = live;
  // The status readings are the new capture's (none came with the records).
  captureInfo.device = received.device;
  OnNewDocument();
  // The records change hands without a copy.
  captureInfo.ring.Swap(received.ring);
  captureInfo.wrapped = received.wrapped;
  captureInfo.first = received.first;
  captureInfo.last = received.last;
  captureInfo.settings = received.settings;
  captureInfo.captureFlags = received.captureFlags;
  captureInfo.logic = received.logic;
  captureInfo.headerVersion = received.headerVersion;
  captureInfo.wideRecords = received.wideRecords;
  RebuildCaptureLines();
  Clear(received);
}

void CLumarestDoc::MarkSaved() {
  saved_ = {captureInfo.first, captureInfo.last, captureInfo.wrapped};
}

bool CLumarestDoc::HasUnsavedRecords() {
  CaptureInfo& info = captureInfo;
  if (info.Empty()) return false;
  // A chunk being written counts once it is in its file.
  WaitForAutoSave(info);
  if (StoreMark{info.first, info.last, info.wrapped} == saved_) return false;
  // Records received since: unsaved unless the periodic automatic saves have
  // written every one of them, without a gap, up to the newest.
  return info.autoSavedNext.load(std::memory_order_acquire) != NextIndex(info.last);
}

namespace {

// Whether `file` can be opened for reading; otherwise the reason.
bool CanRead(const std::filesystem::path& file, std::string& reason) {
  platform::ArchiveError error = platform::ArchiveError::None;
  int systemError = 0;
  const int fd = platform::OpenRegularFile(file, error, systemError);
  if (fd < 0) {
    reason = error == platform::ArchiveError::NotAFile ? "通常のファイルではありません"
                                                       : std::strerror(systemError);
    return false;
  }
  ::close(fd);
  return true;
}

// Enough for the start and version texts, the settings header and the
// logic-analyzer samples.
constexpr size_t kPrefixLimit = 64 * 1024;

// What tells whether a file changed between two looks.
std::array<int64_t, 5> IdentityOf(const struct stat& st) {
  return {static_cast<int64_t>(st.st_dev), static_cast<int64_t>(st.st_ino),
          static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
          static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

// The identity of the file at `file` now; zeros when it cannot be looked at.
std::array<int64_t, 5> IdentityNow(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  return IdentityOf(st);
}

}  // namespace

CapturePreload::CapturePreload(std::filesystem::path file) : file_(std::move(file)) {
  worker_ = std::thread([this] { Read(); });
}

CapturePreload::~CapturePreload() { Wait(); }

bool CapturePreload::Wait() {
  if (worker_.joinable()) worker_.join();
  return usable_;
}

void CapturePreload::Read() {
  try {
    struct stat before {};
    platform::ArchiveError error = platform::ArchiveError::None;
    int systemError = 0;
    const int fd = platform::OpenRegularFile(file_, error, systemError);
    if (fd < 0) return;
    bool ok = ::fstat(fd, &before) == 0;
    if (ok) {
      prefix_.resize(kPrefixLimit);
      size_t got = 0;
      while (got < prefix_.size()) {
        const ssize_t n = ::pread(fd, prefix_.data() + got, prefix_.size() - got,
                                  static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      prefix_.resize(got);
    }
    ::close(fd);
    if (!ok) return;
    identity_ = IdentityOf(before);
    // A read that reports anything is not taken over; the normal open reads
    // the file again and shows its messages then.
    platform::DiscardingPrompter silent;
    result_ = ReadCaptureFile(file_, info_, silent);
    // Only the current file versions, whose records follow a header of known
    // size, are taken over; anything else is read again by the normal open.
    if (result_.status != CaptureReadStatus::kOk ||
        (result_.fileVersion != 200 && result_.fileVersion != 201))
      return;
    if (IdentityNow(file_) != identity_) return;
    const size_t headerBytes = EncodeCaptureFilePrefix(info_, result_.declaredRecords).size();
    if (headerBytes > prefix_.size()) return;
    prefix_.resize(headerBytes);
    usable_ = true;
  } catch (...) {
    usable_ = false;
  }
}

void CLumarestDoc::ExpectPreload(std::unique_ptr<CapturePreload> preload) {
  preload_ = std::move(preload);
}

bool CLumarestDoc::TakePreload(CapturePreload& preload, CaptureReadResult& result) {
  // The header goes into this document's capture exactly as a read of the
  // file would put it (fields the file does not carry stay as they are); the
  // prefix ends where the records begin, so no record is read here.
  platform::DiscardingPrompter silent;
  const CaptureReadResult header =
      ReadCaptureBytes(preload.prefix_, preload.file_.string(), captureInfo, silent);
  const CaptureInfo& read = preload.info_;
  if (header.status != CaptureReadStatus::kTruncated || header.recordsRead != 0 ||
      header.fileVersion != preload.result_.fileVersion ||
      header.declaredRecords != preload.result_.declaredRecords ||
      captureInfo.headerVersion != read.headerVersion ||
      captureInfo.captureFlags != read.captureFlags ||
      captureInfo.wideRecords != read.wideRecords)
    return false;
  // The records change hands without a copy: the preload keeps the document's
  // emptied ring.
  captureInfo.ring.Swap(preload.info_.ring);
  captureInfo.wrapped = read.wrapped;
  captureInfo.first = read.first;
  captureInfo.last = read.last;
  result = preload.result_;
  return true;
}

CaptureReadResult CLumarestDoc::OpenCapture(const std::filesystem::path& file,
                                            platform::Progress* progress) {
  if (std::unique_ptr<CapturePreload> preload = std::move(preload_)) {
    preload->Wait();
    CaptureReadResult r;
    // A file replaced or written since the preload read it is read again.
    if (preload->usable_ && preload->file_ == file && IdentityNow(file) == preload->identity_) {
      WaitForAutoSave(captureInfo);
      Clear(captureInfo);
      if (TakePreload(*preload, r)) {
        holdsData = r.Accepted();
        RebuildCaptureLines();
        SetPath(file);
        MarkSaved();
        return r;
      }
    }
  }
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
  // A file the reader refuses (not a capture file, a version it cannot read)
  // is refused before anything changes: the open capture stays as it was.
  if (const CaptureReadStatus start = ProbeCaptureFile(file);
      start == CaptureReadStatus::kWrongFormat ||
      start == CaptureReadStatus::kUnsupportedVersion) {
    prompter_.Message(start == CaptureReadStatus::kWrongFormat ? kMsgWrongFormat : kMsgWrongVersion,
                      platform::kCaptionConfirm, platform::Icon::Warning);
    CaptureReadResult r;
    r.status = start;
    return r;
  }
  WaitForAutoSave(captureInfo);
  Clear(captureInfo);
  CaptureReadResult r = ReadCaptureFile(file, captureInfo, prompter_, progress);
  holdsData = r.Accepted();
  RebuildCaptureLines();
  if (r.status != CaptureReadStatus::kCannotOpen) SetPath(file);
  MarkSaved();
  return r;
}

bool CLumarestDoc::SaveCapture(const std::filesystem::path& file, platform::Progress* progress) {
  // The save range belongs to a running automatic save until it ends.
  WaitForAutoSave(captureInfo);
  captureInfo.saveFirst = captureInfo.first;
  captureInfo.saveLast = captureInfo.last;
  if (!WriteCaptureFile(file, captureInfo, prompter_, progress)) return false;
  SetPath(file);
  MarkSaved();
  return true;
}

bool CLumarestDoc::ReadRememberedSettings(const std::filesystem::path& documents) {
  return settings::LoadRememberedSettings(documents, settings, prompter_);
}

bool CLumarestDoc::WriteRememberedSettings(const std::filesystem::path& documents) {
  return settings::SaveRememberedSettings(documents, settings, prompter_);
}

}  // namespace lmr::capture
