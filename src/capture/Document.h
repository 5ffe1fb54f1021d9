// The program's single document without any window: the capture header with
// the record store behind it, the live measurement settings, the line-state
// record, and the new, open and save steps of the file commands.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/CaptureFile.h"
#include "capture/CaptureStore.h"
#include "capture/LineState.h"
#include "platform/Progress.h"
#include "platform/Prompter.h"
#include "settings/MeasurementSettings.h"

namespace lmr::capture {

// The title of a document that has no file.
inline constexpr const char* kUntitled = "無題";
// The file dialogs' filter and extension.
inline constexpr const char* kCaptureFileFilter = "Lumarest Files (*.VKD)";
inline constexpr const char* kCaptureFileExtension = ".VKD";

// A capture file read into a capture of its own on a worker thread, started
// before the document exists so that the program's own start and the read run
// side by side. The document takes its records over when it opens the same
// file (see CLumarestDoc::ExpectPreload).
// The worker shows no message: a file it could not read completely is read
// again by the document's normal open, which shows the messages.
class CapturePreload {
 public:
  // Starts the worker.
  explicit CapturePreload(std::filesystem::path file);
  // Waits for the worker.
  ~CapturePreload();
  CapturePreload(const CapturePreload&) = delete;
  CapturePreload& operator=(const CapturePreload&) = delete;

  const std::filesystem::path& File() const { return file_; }
  // Waits for the worker; true when the file was read completely and can be
  // taken over.
  bool Wait();

 private:
  friend class CLumarestDoc;
  void Read();

  std::filesystem::path file_;
  CaptureInfo info_;              // the read header and records, handed over whole
  CaptureReadResult result_;
  std::vector<uint8_t> prefix_;   // the file's bytes before the records
  // Device, inode, size and modification time of the file as it was read.
  std::array<int64_t, 5> identity_{};
  bool usable_ = false;           // read completely, and the file did not change meanwhile
  std::thread worker_;
};

// The analyzer link is not part of this class: the application layer owns the
// document and the link side by side, and the link's sequences take the
// document by reference.
class CLumarestDoc {
 public:
  // Live settings for the QM-12A; the remembered settings are read separately
  // at start-up because they need the documents folder.
  explicit CLumarestDoc(platform::Prompter& prompter);
  CLumarestDoc(const CLumarestDoc&) = delete;
  CLumarestDoc& operator=(const CLumarestDoc&) = delete;

  // Starts an empty capture under the live settings: title "無題", the timer
  // and counter set values into the device status, an empty store, the live
  // settings become the capture's, the control-line states are forgotten.
  // `holdsData` is not changed.
  bool OnNewDocument();

  // After the settings dialog closed with OK: an empty capture takes the
  // edited live settings over. A capture that holds records keeps the
  // settings it was recorded with (which idle and stamp items it holds, how
  // its frames are cut, its protocol and lines): the edited settings are those
  // of the next measurement. Either way its line names follow the live name
  // style.
  void SettingsEdited();

  // Takes over a capture filled away from the document (online data): a new
  // document as OnNewDocument starts one under the live settings `live`, whose
  // records and header are then those of `received`, which keeps the emptied
  // ones. The records count as unsaved.
  void AdoptCapture(CaptureInfo& received, const settings::MeasurementSettings& live);

  // Opens a capture file: empties the store, reads the file and sets
  // `holdsData` to whether its version was accepted. A file that cannot be
  // opened at all leaves the document as it was.
  // When a preload of the same file is pending, its records are taken over
  // instead of reading them again; the document ends up the same.
  CaptureReadResult OpenCapture(const std::filesystem::path& file,
                                platform::Progress* progress = nullptr);

  // The next OpenCapture waits for `preload` and takes its records over when
  // it opens the same file and the preload read the file completely;
  // otherwise the preload is dropped and the file read as usual. The store
  // must not be used before that open.
  void ExpectPreload(std::unique_ptr<CapturePreload> preload);

  // Saves the whole store (oldest to newest record) as the current version.
  // The previous file stays intact when the save fails.
  bool SaveCapture(const std::filesystem::path& file, platform::Progress* progress = nullptr);

  // Start-up: the live settings become those remembered in lmr2.ini of the
  // user's documents folder, or the QM-12A defaults when there is none. True
  // when a remembered file was read.
  bool ReadRememberedSettings(const std::filesystem::path& documents);
  // Shut-down: remembers the live settings in lmr2.ini.
  bool WriteRememberedSettings(const std::filesystem::path& documents);

  // Whether the store holds records that are in no file: received since the
  // last new document, open or save and not all written by the periodic
  // automatic saves. Waits for a running automatic save.
  bool HasUnsavedRecords();

  const std::string& Title() const { return title_; }
  // The file of the last successful open or save; empty for a new document.
  const std::filesystem::path& PathName() const { return pathName_; }

  CaptureInfo captureInfo;
  settings::MeasurementSettings settings;
  // Set by the last capture-file read and by a successful connection.
  bool holdsData = false;
  LineState lineState;

 private:
  // The capture's line table and line availability under the live name style.
  void RebuildCaptureLines();
  void SetPath(const std::filesystem::path& file);
  // Takes over the records a preload read; false (the store's header fields
  // possibly changed) when its header does not read the same here.
  bool TakePreload(CapturePreload& preload, CaptureReadResult& result);

  // The store's records are those of a file (or none): after new, open, save.
  void MarkSaved();

  // Where the store stood when its records were last all in a file.
  struct StoreMark {
    int32_t first = 0;
    int32_t last = -1;
    bool wrapped = false;
    bool operator==(const StoreMark&) const = default;
  };

  platform::Prompter& prompter_;
  StoreMark saved_;
  std::string title_ = kUntitled;
  std::filesystem::path pathName_;
  std::unique_ptr<CapturePreload> preload_;
};

}  // namespace lmr::capture
