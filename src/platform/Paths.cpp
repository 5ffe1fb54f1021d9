// The program's folders and the write-then-rename rule for saved files.
#include "platform/Paths.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

namespace {

// fsync of a file or folder opened read-only. A file system that cannot
// flush a folder (EINVAL) keeps its names without it.
bool Flush(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || (errno == EINVAL && (flags & O_DIRECTORY) != 0);
  ::close(fd);
  return ok;
}

// The process id of a temporary name ".NAME.tmpPID_N" of `name`; 0 for other names.
pid_t TemporaryOwner(const std::string& file, const std::string& name) {
  const std::string prefix = "." + name + ".tmp";
  if (file.size() <= prefix.size() || file.compare(0, prefix.size(), prefix) != 0) return 0;
  const std::string rest = file.substr(prefix.size());
  const std::size_t bar = rest.find('_');
  if (bar == 0 || bar == std::string::npos || bar + 1 == rest.size()) return 0;
  for (std::size_t i = 0; i < rest.size(); ++i)
    if (i != bar && (rest[i] < '0' || rest[i] > '9')) return 0;
  if (bar > 9) return 0;
  return static_cast<pid_t>(std::stol(rest.substr(0, bar)));
}

}  // namespace

std::filesystem::path SaveTargetOf(const std::filesystem::path& target) {
  std::filesystem::path file = target;
  // As many links as the system itself follows.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(file, ec)) break;
    const auto to = std::filesystem::read_symlink(file, ec);
    if (ec) break;
    file = to.is_absolute() ? to : file.parent_path() / to;
  }
  return file;
}

bool TargetIsReadOnly(const std::filesystem::path& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::access(target.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS);
}

SaveRefusal SaveTargetRefusal(const std::filesystem::path& target) {
  std::error_code ec;
  if (std::filesystem::is_directory(SaveTargetOf(target), ec)) return SaveRefusal::Folder;
  return TargetIsReadOnly(SaveTargetOf(target)) ? SaveRefusal::ReadOnly : SaveRefusal::None;
}

void RemoveStaleTemporaries(const std::filesystem::path& target) {
  const std::string name = target.filename().string();
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const pid_t owner = TemporaryOwner(it->path().filename().string(), name);
    if (owner <= 0 || owner == ::getpid()) continue;
    // Only a file whose process has ended; a running save keeps its file.
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    if (it->is_regular_file(ignored) && !it->is_symlink(ignored))
      std::filesystem::remove(it->path(), ignored);
  }
}

bool CommitTemporary(const std::filesystem::path& temp, const std::filesystem::path& target) {
  std::error_code ec;
  if (!Flush(temp, 0)) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  // The new name is on the disk once its folder is.
  std::filesystem::path folder = target.parent_path();
  return Flush(folder.empty() ? std::filesystem::path(".") : folder, O_DIRECTORY);
}

}  // namespace lmr::platform
