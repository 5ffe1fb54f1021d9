// The per-user data folder.
#include "app/Startup.h"

#include <system_error>

#include "platform/Paths.h"

namespace lmr::app {

std::filesystem::path PrepareDataFolder(const std::filesystem::path& documents) {
  auto folder = platform::DataFolder(documents);
  std::error_code ec;
  // The error_code overloads keep both calls from throwing; the path is returned whether or not it
  // could be made.
  if (!std::filesystem::is_directory(folder, ec)) std::filesystem::create_directories(folder, ec);
  return folder;
}

}  // namespace lmr::app
