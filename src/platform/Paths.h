// Where the program keeps its files.
#pragma once

#include <filesystem>

namespace lmr::platform {

// <Documents>/Vornak/Lumarest2: remembered settings and default save folder.
std::filesystem::path DataFolder(const std::filesystem::path& documents);

// Writes a file through a temporary file beside it that is renamed over the
// target only once everything was written, so a failed write never destroys
// the previous file. `write` gets the temporary path and returns success.
// A symbolic link is written through to the file it points to; a read-only
// target or a folder is refused (false, nothing written); the file reaches the disk before
// the rename and the rename before the return. Temporary files this program
// left beside the target when it was killed during a save are removed.
template <typename WriteFn>
bool WriteFileAtomically(const std::filesystem::path& target, WriteFn&& write);

// The file a save of `target` writes: `target` itself, or where its chain of
// symbolic links ends.
std::filesystem::path SaveTargetOf(const std::filesystem::path& target);
// Whether `target` is an existing file that may not be replaced: no write
// permission bit is set, or this process may not write it.
bool TargetIsReadOnly(const std::filesystem::path& target);
// Why a save can never replace `target` (where its links end): a folder, or
// a read-only file, in its place. WriteFileAtomically refuses both at once.
enum class SaveRefusal { None, Folder, ReadOnly };
SaveRefusal SaveTargetRefusal(const std::filesystem::path& target);
// Removes the temporary files of earlier saves of `target` whose process has
// ended (".NAME.tmpPID_N" beside it).
void RemoveStaleTemporaries(const std::filesystem::path& target);

// The temporary path used for `target`.
std::filesystem::path TemporaryPathFor(const std::filesystem::path& target);
// Flushes `temp` to the disk, renames it over `target` and flushes the folder;
// on failure removes `temp` and returns false.
bool CommitTemporary(const std::filesystem::path& temp, const std::filesystem::path& target);

template <typename WriteFn>
bool WriteFileAtomically(const std::filesystem::path& target, WriteFn&& write) {
  const auto file = SaveTargetOf(target);
  if (SaveTargetRefusal(file) != SaveRefusal::None) return false;
  RemoveStaleTemporaries(file);
  auto temp = TemporaryPathFor(file);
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
  return CommitTemporary(temp, file);
}

}  // namespace lmr::platform
