// Stored files: listing rows, the file image and its capture file.
#include "link/StoredFiles.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/Archive.h"
#include "platform/Paths.h"
#include "settings/MeasurementSettings.h"

namespace lmr::link {

namespace {
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

std::optional<StoredFileRow> DecodeDirectoryEntry(const uint8_t* reply, std::size_t n,
                                                  bool textDialect) {
  const std::size_t nameLength = textDialect ? 8 : 12;
  const std::size_t sizeAt = 6 + nameLength, dateAt = sizeAt + 4, end = dateAt + 10;
  if (n < end) return std::nullopt;
  auto field = [&](std::size_t at, std::size_t len) {
    return std::string(reinterpret_cast<const char*>(reply) + at, len);
  };
  StoredFileRow row;
  row.number = field(2, 4);
  row.name = field(6, nameLength);
  if (StartsWith(row.name, "ONLINE") || StartsWith(row.name, "NO_DAT")) return std::nullopt;
  row.size = field(sizeAt, 4);
  std::string d = field(dateAt, 10);  // YYMMDDHHMM
  row.created = "20" + d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4, 2) + " " +
                d.substr(6, 2) + ":" + d.substr(8, 2);
  return row;
}

void StoredFileList::Insert(const StoredFileRow& row) {
  int number = 0;
  for (char c : row.number)
    number = std::isdigit(static_cast<unsigned char>(c)) ? number * 10 + (c - '0') : number;
  // Like a list control: a position past the end appends.
  std::size_t at = number == 9999 ? 0 : std::min<std::size_t>(number + 1, rows_.size());
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), row);
}

uint16_t* FileImage() {
  // Default-initialised: the pages are only backed once written.
  static std::unique_ptr<uint16_t[]> image(new uint16_t[kFileImageWords]);
  return image.get();
}

int ImageVersion(const uint16_t* image, std::size_t words) {
  if (words < 4) return -1;
  return (image[0] & 0xF) * 1000 + (image[1] & 0xF) * 100 + (image[2] & 0xF) * 10 +
         (image[3] & 0xF);
}

bool ImageVersionSupported(int version) {
  return version == 2 || version == 3 || version == 4 || version == 200 || version == 201;
}

std::optional<ImageLayout> ImageRecordLayout(const uint16_t* image, std::size_t words,
                                             int32_t model) {
  ImageLayout l;
  if (model == settings::kModel10A) {
    if (words < kImageHeaderWords10A) return std::nullopt;
    l.wide = image[16] & 1;
    l.recordStart = kImageHeaderWords10A;
  } else {
    if (words < kImageHeaderWords) return std::nullopt;
    int protocol = image[9] >> 8;
    l.wide = (protocol == 0 || protocol == 1 || protocol == 4) ? (image[8] & 1) != 0 : true;
    l.logic = ((image[8] >> 8) & 1) != 0;
    l.recordStart = kImageHeaderWords + (l.logic ? kImageLogicWords : 0);
    if (words < l.recordStart) return std::nullopt;
  }
  std::size_t recordWords = words - l.recordStart;
  l.recordCount = static_cast<uint32_t>(l.wide ? recordWords / 2 : recordWords);
  return l;
}

std::string WriteImageCaptureFile(const uint16_t* image, std::size_t words, int32_t model,
                                  const std::filesystem::path& path) {
  auto layout = ImageRecordLayout(image, words, model);
  if (!layout) return "受信したファイルの内容に誤りがあります";
  platform::ArchiveError error = platform::ArchiveError::None;
  int systemError = 0;
  bool ok = platform::WriteFileAtomically(path, [&](const std::filesystem::path& temp) {
    platform::ArchiveWriter out(4096);
    if (!out.Create(temp)) {
      error = out.error(), systemError = out.systemError();
      return false;
    }
    out.Text("<<## TOP Start ##>>");
    out.Text("0201");
    std::size_t headerWords =
        model == settings::kModel10A ? kImageHeaderWordsWritten10A : layout->recordStart;
    for (std::size_t i = 0; i < headerWords; ++i) out.Write(image[i]);
    if (model == settings::kModel10A) out.Write(layout->recordCount);
    const uint16_t* r = image + layout->recordStart;
    for (uint32_t i = 0; i < layout->recordCount; ++i) {
      if (layout->wide)
        out.Write(static_cast<uint32_t>(r[2 * i]) << 16 | r[2 * i + 1]);
      else
        out.Write(static_cast<uint32_t>(r[i]) << 16);
    }
    out.Text("<<## TOP End ##>>");
    bool closed = out.Close();
    if (!closed) error = out.error(), systemError = out.systemError();
    return closed;
  });
  if (ok) return {};
  if (error == platform::ArchiveError::None) error = platform::ArchiveError::WriteFailed;
  return platform::ArchiveErrorMessage(error, systemError, path);
}

std::optional<std::filesystem::path> StoredFileTarget(const std::filesystem::path& folder,
                                                      const std::string& listedName,
                                                      int32_t model) {
  std::string name = listedName;
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
    return std::nullopt;
  if (model == settings::kModel10A) name += ".VKD";
  return folder / name;
}

}  // namespace lmr::link
