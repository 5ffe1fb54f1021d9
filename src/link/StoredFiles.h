// Capture files stored on the instrument: the directory listing, the file
// image they are assembled in, and writing a received image as a capture file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lmr::link {

// One row of the stored-file list, as the dialog shows it.
struct StoredFileRow {
  std::string name;     // 8 (QM-10A) or 12 characters as sent
  std::string created;  // "20YY/MM/DD HH:MM"
  std::string size;     // 4 characters
  std::string number;   // 4 characters
  bool operator==(const StoredFileRow&) const = default;
};

// The decoded "DD" entry; nullopt for entries that are never listed (names
// beginning "ONLINE" or "NO_DAT") and entries too short to hold their fields.
std::optional<StoredFileRow> DecodeDirectoryEntry(const uint8_t* reply, std::size_t n,
                                                  bool textDialect);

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
// leave `folder` or cannot name a file (empty, a separator, "." or "..", NUL).
std::optional<std::filesystem::path> StoredFileTarget(const std::filesystem::path& folder,
                                                      const std::string& listedName, int32_t model);

}  // namespace lmr::link
