// Capture files stored on the instrument: the directory listing, the file
// image they are assembled in, and writing a received image as a capture file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/CAnalyzerLink.h"
#include "platform/Progress.h"

namespace lmr::link {

// One row of the stored-file list, as the dialog shows it.
struct StoredFileRow {
  std::string name;     // 8 (QM-10A) or 12 characters as sent
  std::string created;  // "20YY/MM/DD HH:MM"
  std::string size;     // 4 characters
  std::string number;   // 4 characters
  bool operator==(const StoredFileRow&) const = default;
};

// What a "DD" reply (`n` bytes with its terminator) holds: a row to list, an
// entry that is never listed (names beginning "ONLINE" or "NO_DAT"), or a
// damaged reply. The entry carries no checksum, so damage shows only in its
// form: a length other than the entry's, a number, size or date that is not
// all digits, a name with a byte that is not printable ASCII.
struct DirectoryEntry {
  enum class Kind { Listed, Ignored, Damaged } kind = Kind::Damaged;
  StoredFileRow row;  // for Listed
};
DirectoryEntry DecodeDirectoryEntry(const uint8_t* reply, std::size_t n, bool textDialect);

// Whether a file data block (`n` bytes: "FD" with its sum and terminator in
// the text dialect, a length-prefixed "FG" frame in the framed one) arrived
// whole: its check passes and it holds whole 16-bit words.
bool FileBlockOk(const uint8_t* reply, uint32_t n, bool textDialect);

// The list in the dialog's order: file number 9999 first, others at number + 1.
class StoredFileList {
 public:
  void Clear() { rows_.clear(); }
  void Insert(const StoredFileRow& row);
  const std::vector<StoredFileRow>& rows() const { return rows_; }

 private:
  std::vector<StoredFileRow> rows_;
};

// The file image: the capture capacity plus 768 16-bit words, allocated on
// first use (untouched pages cost no memory).
inline constexpr std::size_t kFileImageWords = 67109864 + 768;
uint16_t* FileImage();

// Header sizes of a received image, in words.
inline constexpr std::size_t kImageHeaderWords10A = 128;
inline constexpr std::size_t kImageHeaderWordsWritten10A = 126;
inline constexpr std::size_t kImageHeaderWords = 512;
inline constexpr std::size_t kImageLogicWords = 16384;

// The image's file version from the low four bits of words 0..3; -1 when the
// image is shorter than that.
int ImageVersion(const uint16_t* image, std::size_t words);
bool ImageVersionSupported(int version);

// How the records of an image are laid out.
struct ImageLayout {
  bool wide = false;
  bool logic = false;           // a logic-analyzer table follows the header
  std::size_t recordStart = 0;  // first record word
  uint32_t recordCount = 0;
};
// nullopt when the image is shorter than its header says.
std::optional<ImageLayout> ImageRecordLayout(const uint16_t* image, std::size_t words,
                                             int32_t model);

// Writes the capture file of a received image at `path` (through a temporary
// file). Returns an empty string on success, else the message to show.
std::string WriteImageCaptureFile(const uint16_t* image, std::size_t words, int32_t model,
                                  const std::filesystem::path& path);

// The capture file's path for a listed name: the name with trailing white
// space removed, ".VKD" added for the QM-10A. nullopt when the name would
// leave `folder` or cannot name a file (empty, a separator, "." or "..", a
// byte that is not printable ASCII).
std::optional<std::filesystem::path> StoredFileTarget(const std::filesystem::path& folder,
                                                      const std::string& listedName, int32_t model);

// Results of listing and fetching.
inline constexpr int kStoredDone = 10;
inline constexpr int kStoredCancelled = 1;
inline constexpr int kStoredTimeout = 2;
inline constexpr int kStoredBadVersion = 4;
// The instrument sent more than the file image holds; nothing is written.
inline constexpr int kStoredTooLarge = 5;
// The received image is shorter than its own header; nothing is written.
inline constexpr int kStoredBadImage = 6;
// The listing kept arriving damaged; nothing is listed.
inline constexpr int kStoredDamaged = 7;

inline constexpr const char* kMsgCancelled = "キャンセルしました";
inline constexpr const char* kMsgTimeout =
    "通信タイムアウトです、アナライザー停止状態か確認してください";
inline constexpr const char* kMsgBadFileVersion =
    "ファイルバージョンが異なります、最新バージョンをインストールしてください。";
inline constexpr const char* kMsgDone = "読込みが完了しました";

// The answer of the overwrite question ("保存" dialog).
enum class OverwriteAnswer { Overwrite, OverwriteAll, Skip, SkipAll, Cancel };

// What the stored-file dialog shows; the desktop's dialog implements it.
class StoredFilesView {
 public:
  virtual ~StoredFilesView() = default;
  virtual void SetStatus(const std::string& text) = 0;
  virtual void SetReceiveEnabled(bool enabled) = 0;
  // Asks whether the existing file `name` is replaced.
  virtual OverwriteAnswer AskOverwrite(const std::string& name) = 0;
};

// The dialog's work without its window: listing, fetching, the receive loop.
class CStoredFiles {
 public:
  CStoredFiles(CAnalyzerLink& link, StoredFilesView& view, platform::Progress& progress);

  // Enters remote mode when needed; false after the connection message.
  bool Begin();
  // Leaves remote mode when Begin entered it: the window, which never ran its
  // connect sequence, and the instrument then agree that nothing is connected.
  void End();
  int ListStoredFiles();
  int FetchStoredFile(int number, int size, const std::string& name,
                      const std::filesystem::path& path);
  // Fetches the rows `selected` (indexes into the list, in list order) into
  // `folder`; returns the last result.
  int ReceiveSelectedFiles(const std::vector<std::size_t>& selected,
                           const std::filesystem::path& folder);

  // "キャンセル" while busy.
  void RequestCancel() { cancelRequested_ = true; }
  // Drops a "キャンセル" that came after the work it was meant for had ended,
  // so that it does not stop the next one.
  void ForgetCancel() { cancelRequested_ = false; }
  bool Busy() const { return busy_; }
  const StoredFileList& List() const { return list_; }
  // The result of the last listing (Begin lists the files).
  int LastListing() const { return lastListing_; }
  int32_t Model() const { return model_; }
  // Words of the last fetched image.
  std::size_t ImageWords() const { return words_; }
  // Files of the last ReceiveSelectedFiles that were to be written but are
  // not: a name refused for leaving the folder, or a failed write (both shown
  // as a message while the loop goes on).
  std::size_t FilesNotWritten() const { return notWritten_; }

 private:
  // The cancel request, noticed before a step: sends "ESC".
  bool Cancelled();
  // Sends "ESC" and discards what the instrument still sends.
  void Escape();
  void Answer(const char* body);
  // Clears the frame of a whole reply the running step has no use for.
  void DropUnexpected(ReplyCode code);
  int EndListing(int result);

  CAnalyzerLink& link_;
  StoredFilesView& view_;
  platform::Progress& progress_;
  bool enteredRemote_ = false;
  int32_t model_;
  // Set and asked from the dialog's window thread while the work runs on the
  // link worker.
  std::atomic<bool> busy_{false};
  std::atomic<bool> cancelRequested_{false};
  StoredFileList list_;
  int lastListing_ = 0;
  std::size_t words_ = 0;
  std::size_t notWritten_ = 0;
};

}  // namespace lmr::link
