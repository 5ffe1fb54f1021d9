// The instrument's stored files: directory entries of both dialects listed
// and turned into file names inside a folder, and received file images laid
// out and written as capture files.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "link/Framing.h"
#include "link/StoredFiles.h"
#include "settings/MeasurementSettings.h"

using namespace lmr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const uint8_t* p = data + 1;
  const size_t n = size - 1;
  const int32_t model = (selector & 0x02) ? settings::kModel10A : settings::kModel32A;
  static const auto folder = std::filesystem::temp_directory_path() / "fuzz_stored_files";
  if (selector & 0x01) {
    // A listing: entries as the instrument sends them, each with its terminator.
    link::StoredFileList list;
    const std::string_view text(reinterpret_cast<const char*>(p), n);
    const std::string_view terminator(reinterpret_cast<const char*>(link::kTerminator.data()),
                                      link::kTerminator.size());
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find(terminator, at);
      end = end == std::string_view::npos ? text.size() : end + terminator.size();
      const auto* entry = reinterpret_cast<const uint8_t*>(text.data() + at);
      const link::DirectoryEntry e =
          link::DecodeDirectoryEntry(entry, end - at, model == settings::kModel10A);
      if (e.kind == link::DirectoryEntry::Kind::Listed) {
        // A listed name is printable ASCII: never damage taken for a name.
        for (char c : e.row.name)
          if (c < 0x20 || c > 0x7E) __builtin_trap();
        list.Insert(e.row);
        if (auto target = link::StoredFileTarget(folder, e.row.name, model))
          if (target->parent_path() != folder) __builtin_trap();
      }
      at = end;
    }
    return 0;
  }
  std::vector<uint16_t> image(n / 2);
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<uint16_t>(p[2 * i] << 8 | p[2 * i + 1]);
  link::ImageVersion(image.data(), image.size());
  if (link::ImageRecordLayout(image.data(), image.size(), model)) {
    static const auto path = std::filesystem::temp_directory_path() / "fuzz_stored_files.VKD";
    link::WriteImageCaptureFile(image.data(), image.size(), model, path);
  }
  return 0;
}
