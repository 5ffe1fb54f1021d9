// Where the program keeps its files.
#pragma once

#include <filesystem>

namespace lmr::platform {

// <Documents>/Vornak/Lumarest2: remembered settings and default save folder.
std::filesystem::path DataFolder(const std::filesystem::path& documents);

// Writes a file through a temporary file beside it that is renamed over the
// target only once everything was written, so a failed write never destroys
// the previous file. `write` gets the temporary path and returns success.
template <typename WriteFn>
bool WriteFileAtomically(const std::filesystem::path& target, WriteFn&& write);

// The temporary path used for `target`.
std::filesystem::path TemporaryPathFor(const std::filesystem::path& target);
// Renames `temp` over `target`; on failure removes `temp` and returns false.
bool CommitTemporary(const std::filesystem::path& temp, const std::filesystem::path& target);

template <typename WriteFn>
bool WriteFileAtomically(const std::filesystem::path& target, WriteFn&& write) {
  auto temp = TemporaryPathFor(target);
  bool ok = false;
  try {
    ok = write(temp);
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    throw;
  }
  if (!ok) {
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    return false;
  }
  return CommitTemporary(temp, target);
}

}  // namespace lmr::platform
