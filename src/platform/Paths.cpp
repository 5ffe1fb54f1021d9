// The program's folders and the write-then-rename rule for saved files.
#include "platform/Paths.h"

#include <unistd.h>

#include <atomic>
#include <string>

namespace lmr::platform {

std::filesystem::path DataFolder(const std::filesystem::path& documents) {
  return documents / "Vornak" / "Lumarest2";
}

std::filesystem::path TemporaryPathFor(const std::filesystem::path& target) {
  static std::atomic<unsigned> serial{0};
  auto name = target.filename().string();
  return target.parent_path() /
         ("." + name + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
}

bool CommitTemporary(const std::filesystem::path& temp, const std::filesystem::path& target) {
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace lmr::platform
