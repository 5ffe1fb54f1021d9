// Buffered archive reader and writer over a file descriptor or memory.
#include "platform/Archive.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/Paths.h"

namespace lmr::platform {

// ---------------------------------------------------------------- reader

ArchiveReader::ArchiveReader(size_t bufferSize)
    : owned_(new uint8_t[std::max<size_t>(bufferSize, 16)]),
      capacity_(std::max<size_t>(bufferSize, 16)) {
  // A reader built this way owns a buffer of at least 16 bytes but has no file. Because
  // sourceDone_ is set, every read fails with EndedEarly until Open attaches a file.
  start_ = cur_ = end_ = owned_.get();
  sourceDone_ = true;
}

// The span itself serves as the buffer, and owned_ stays empty. capacity_ is its size and
// sourceDone_ is true, so Fill never reads and only checks what remains.
ArchiveReader::ArchiveReader(std::span<const uint8_t> bytes)
    : capacity_(bytes.size()), sourceDone_(true) {
  start_ = cur_ = bytes.data();
  end_ = bytes.data() + bytes.size();
}

ArchiveReader::~ArchiveReader() {
  if (fd_ >= 0) ::close(fd_);
}

int OpenRegularFile(const std::filesystem::path& path, ArchiveError& error, int& systemError) {
  // Without O_NONBLOCK the open of a FIFO waits until something writes to it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = ArchiveError::OpenFailed, systemError = errno;
    return -1;
  }
  struct stat st {};
  // A failed fstat leaves st zeroed. So a zero mode means the stat itself failed, and errno is the
  // reason; otherwise the mode tells a folder from a FIFO, device or socket.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // errno is saved before close() can overwrite it.
    const int why = errno;
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    if (st.st_mode == 0) {
      error = ArchiveError::OpenFailed, systemError = why;
    } else if (folder) {
      error = ArchiveError::OpenFailed, systemError = EISDIR;
    } else {
      error = ArchiveError::NotAFile, systemError = 0;
    }
    return -1;
  }
  // Reads of a regular file wait for the disk as usual.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  error = ArchiveError::None, systemError = 0;
  return fd;
}

bool ArchiveReader::Open(const std::filesystem::path& path) {
  if (fd_ >= 0) ::close(fd_);
  ArchiveError error = ArchiveError::None;
  int systemError = 0;
  fd_ = OpenRegularFile(path, error, systemError);
  if (fd_ < 0) {
    // error_ is cleared first because Fail keeps only the first error; this records this open's
    // failure rather than one left from an earlier file.
    error_ = ArchiveError::None;
    Fail(error, systemError);
    return false;
  }
  // A reader built over memory has no owned buffer, so one of kArchiveBufferSize is made here and
  // the span is no longer read.
  if (!owned_) {
    capacity_ = kArchiveBufferSize;
    owned_.reset(new uint8_t[capacity_]);
  }
  start_ = cur_ = end_ = owned_.get();
  base_ = 0;
  sourceDone_ = false;
  error_ = ArchiveError::None;
  systemError_ = 0;
  return true;
}

// Only the first failure and its errno are kept. Moving start_ and cur_ to end_ empties the buffer
// while base_ absorbs its length, so position() reports the end of what was buffered.
void ArchiveReader::Fail(ArchiveError e, int sys) {
  if (error_ == ArchiveError::None) {
    error_ = e;
    systemError_ = sys;
  }
  // Nothing after a failure may be read: the values would be out of place.
  base_ += static_cast<uint64_t>(end_ - start_);
  start_ = cur_ = end_;
}

// A read interrupted by a signal is retried. A failure is recorded here, so callers need only test
// for -1, and a zero marks the file finished so that Fill stops reading.
ssize_t ArchiveReader::ReadFromFile(uint8_t* dst, size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd_, dst, n);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      Fail(ArchiveError::ReadFailed, errno);
    } else if (got == 0) {
      sourceDone_ = true;
    }
    return got;
  }
}

// Ensures that at least `needed` unread bytes are buffered. Only a file reader that has not
// reached the end refills, and only when the request fits in the buffer; otherwise the bytes
// already present decide.
bool ArchiveReader::Fill(size_t needed) {
  if (!ok()) return false;
  if (!sourceDone_ && needed <= capacity_) {
    // Move the unread rest to the front and top the buffer up.
    const size_t rest = static_cast<size_t>(end_ - cur_);
    uint8_t* buf = owned_.get();
    // base_ takes the consumed bytes so that position() is unchanged by the move. For example,
    // with start_ at file offset 1000 and 40 bytes consumed, base_ becomes 1040 and the new start_
    // stands for that offset.
    base_ += static_cast<uint64_t>(cur_ - start_);
    std::memmove(buf, cur_, rest);
    start_ = cur_ = buf;
    end_ = buf + rest;
    while (static_cast<size_t>(end_ - cur_) < needed) {
      // One read may return less than asked, so the free tail is topped up in a loop until enough
      // bytes are present; a zero ends the loop.
      const ssize_t got = ReadFromFile(buf + (end_ - start_), capacity_ - (end_ - start_));
      if (got < 0) return false;
      if (got == 0) break;
      end_ += got;
    }
  }
  if (static_cast<size_t>(end_ - cur_) >= needed) return true;
  // Also reached when `needed` exceeds the buffer or the file ended first.
  Fail(ArchiveError::EndedEarly);
  return false;
}

bool ArchiveReader::Bytes(void* dst, size_t n) {
  auto* out = static_cast<uint8_t*>(dst);
  // What the buffer holds first, then large rests straight from the file.
  while (n > 0) {
    // The direct path requires an empty buffer, so the bytes stay in order, and it is taken only
    // for a file not yet at its end; a memory reader always copies through Borrow.
    if (cur_ == end_ && n >= capacity_ && !sourceDone_ && ok()) {
      const ssize_t got = ReadFromFile(out, n);
      if (got <= 0) {
        if (got == 0) Fail(ArchiveError::EndedEarly);
        return false;
      }
      // These bytes bypass the buffer, so base_ alone must count them for position().
      base_ += static_cast<uint64_t>(got);
      out += got;
      n -= static_cast<size_t>(got);
      continue;
    }
    auto chunk = Borrow(n);
    if (chunk.empty()) return false;
    std::memcpy(out, chunk.data(), chunk.size());
    out += chunk.size();
    n -= chunk.size();
  }
  return ok();
}

bool ArchiveReader::Skip(uint64_t n) {
  while (n > 0) {
    // Clamped for platforms where size_t is narrower than 64 bits. Each pass consumes whatever
    // Borrow hands out, and Borrow refills the buffer as needed.
    auto chunk = Borrow(static_cast<size_t>(std::min<uint64_t>(n, SIZE_MAX)));
    if (chunk.empty()) return false;
    n -= chunk.size();
  }
  return ok();
}

std::span<const uint8_t> ArchiveReader::Borrow(size_t max, size_t unit) {
  if (!ok() || max == 0) return {};
  unit = std::max<size_t>(unit, 1);
  // Fill runs only when less than one unit is buffered, and it may fail with EndedEarly.
  if (static_cast<size_t>(end_ - cur_) < unit && !Fill(unit)) return {};
  size_t n = std::min(max, static_cast<size_t>(end_ - cur_));
  // Rounds down to whole units. With max 10, unit 4 and 7 bytes buffered, n goes from 7 to 4; the
  // remaining 3 bytes wait for the next call, which refills.
  n -= n % unit;
  if (n == 0) {
    // Fewer than one unit was asked for.
    return {};
  }
  std::span<const uint8_t> out(cur_, n);
  cur_ += n;
  return out;
}

bool ArchiveReader::Text(std::string& out) {
  uint8_t shortLength = 0;
  if (!Read(shortLength)) return false;
  uint32_t length = shortLength;
  // The length prefix is one byte below 0xFF. After 0xFF comes a 16-bit length, and after 0xFF
  // 0xFFFF a 32-bit one; for example, FF 2C 01 announces 300 bytes.
  if (shortLength == 0xFF) {
    uint16_t wordLength = 0;
    if (!Read(wordLength)) return false;
    length = wordLength;
    if (wordLength == 0xFFFE) {
      // A wide-character text: no file of ours holds one.
      Fail(ArchiveError::Malformed);
      return false;
    }
    if (wordLength == 0xFFFF && !Read(length)) return false;
  }
  if (length > kArchiveMaxText) {
    Fail(ArchiveError::Malformed);
    return false;
  }
  // Grows only with the data actually present, whatever the prefix claims.
  std::string text;
  while (text.size() < length) {
    auto chunk = Borrow(length - text.size());
    if (chunk.empty()) return false;
    text.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
  }
  // out changes only once the whole text has been read; on failure it keeps its old value.
  out = std::move(text);
  return true;
}

bool ArchiveReader::AtEnd() {
  if (!ok()) return true;
  if (cur_ < end_) return false;
  // A memory reader, or a file whose read returned zero, has nothing beyond the buffer.
  if (sourceDone_) return true;
  // Look ahead by refilling the empty buffer; a failed refill is an end too.
  const auto saved = error_;
  if (Fill(1)) return false;
  // A read error from the look-ahead stays recorded; only the EndedEarly it produced is cleared.
  if (error_ == ArchiveError::EndedEarly && saved == ArchiveError::None) {
    // Running out here is no fault of the data.
    error_ = ArchiveError::None;
  }
  return true;
}

// ---------------------------------------------------------------- writer

ArchiveWriter::ArchiveWriter(size_t bufferSize)
    : buf_(new uint8_t[std::max<size_t>(bufferSize, 16)]),
      capacity_(std::max<size_t>(bufferSize, 16)) {
  cur_ = buf_.get();
  // Nothing can be written until a file is created.
  limit_ = cur_;
}

ArchiveWriter::ArchiveWriter(std::vector<uint8_t>& sink, size_t bufferSize)
    : ArchiveWriter(bufferSize) {
  // Writes collect in the buffer and reach `sink` only when the buffer fills or Close flushes it.
  sink_ = &sink;
  limit_ = buf_.get() + capacity_;
}

ArchiveWriter::~ArchiveWriter() {
  if (fd_ >= 0) ::close(fd_);
}

bool ArchiveWriter::Create(const std::filesystem::path& path) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    Fail(ArchiveError::OpenFailed, errno);
    return false;
  }
  // Clearing sink_ makes the file the target even for a writer built over a vector. Resetting cur_
  // discards any bytes still buffered.
  sink_ = nullptr;
  cur_ = buf_.get();
  limit_ = buf_.get() + capacity_;
  base_ = 0;
  error_ = ArchiveError::None;
  systemError_ = 0;
  return true;
}

void ArchiveWriter::Fail(ArchiveError e, int sys) {
  if (error_ == ArchiveError::None) {
    error_ = e;
    systemError_ = sys;
  }
  // Setting cur_ and limit_ to the buffer start drops unflushed bytes. Every later Write then
  // reaches MakeRoom, which refuses because ok() is false.
  cur_ = limit_ = buf_.get();
}

// write() may store fewer bytes than asked, so the loop continues from where it stopped. A zero
// return sets no errno, so it is reported as ENOSPC.
bool ArchiveWriter::WriteToFile(const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd_, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      Fail(ArchiveError::WriteFailed, put < 0 ? errno : ENOSPC);
      return false;
    }
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

// Hands the buffered bytes to the vector or the file and adds their count to base_, so position()
// stays continuous. With neither target, an empty buffer still succeeds.
bool ArchiveWriter::Flush() {
  if (!ok()) return false;
  const uint8_t* p = buf_.get();
  const size_t total = static_cast<size_t>(cur_ - p);
  if (sink_ != nullptr) {
    sink_->insert(sink_->end(), p, p + total);
  } else if (fd_ >= 0) {
    if (!WriteToFile(p, total)) return false;
  } else if (total > 0) {
    Fail(ArchiveError::WriteFailed, EBADF);
    return false;
  }
  base_ += total;
  cur_ = buf_.get();
  return true;
}

// After a flush the whole buffer is free, so the request succeeds exactly when it fits in
// capacity_. For example, a 16-byte buffer holding 14 bytes flushes for a 4-byte value, which then
// fits.
bool ArchiveWriter::MakeRoom(size_t needed) {
  if (!ok()) return false;
  if (fd_ < 0 && sink_ == nullptr) {
    Fail(ArchiveError::WriteFailed, EBADF);
    return false;
  }
  if (static_cast<size_t>(limit_ - cur_) >= needed) return true;
  if (!Flush()) return false;
  return needed <= capacity_;
}

void ArchiveWriter::Bytes(const void* src, size_t n) {
  const auto* in = static_cast<const uint8_t*>(src);
  // This path is for a file only; bytes bound for a vector always pass through the buffer. The
  // buffer is flushed first so the block lands after the bytes written before it.
  if (n >= capacity_ && fd_ >= 0 && ok()) {
    // Large blocks go to the file directly once the buffer is out.
    if (Flush() && WriteToFile(in, n)) base_ += n;
    return;
  }
  while (n > 0) {
    // Copies into whatever room is left and flushes when the buffer is full, so one block may
    // straddle several flushes.
    if (cur_ == limit_ && !MakeRoom(1)) return;
    const size_t part = std::min(n, static_cast<size_t>(limit_ - cur_));
    std::memcpy(cur_, in, part);
    cur_ += part;
    in += part;
    n -= part;
  }
}

void ArchiveWriter::Text(std::string_view text) {
  const size_t n = text.size();
  // Mirrors the reader's prefix, where 0xFF as one byte and 0xFFFE and 0xFFFF as 16 bits have
  // other meanings. A 300-byte text is written as FF 2C 01 followed by its bytes.
  if (n < 0xFF) {
    Write(static_cast<uint8_t>(n));
  } else if (n < 0xFFFE) {
    Write(static_cast<uint8_t>(0xFF));
    Write(static_cast<uint16_t>(n));
  } else {
    Write(static_cast<uint8_t>(0xFF));
    Write(static_cast<uint16_t>(0xFFFF));
    Write(static_cast<uint32_t>(n));
  }
  Bytes(text.data(), n);
}

std::span<uint8_t> ArchiveWriter::Space(size_t min) {
  if (!MakeRoom(std::max<size_t>(min, 1))) return {};
  // Returns all the free room, which may exceed min. Advance moves cur_ by exactly the count
  // given, so that count must not exceed this span.
  return {cur_, static_cast<size_t>(limit_ - cur_)};
}

bool ArchiveWriter::Close(bool sync) {
  // fsync runs only after a successful flush. A close() error is recorded only when nothing failed
  // before, so error() keeps the earliest cause, and the descriptor is closed even after a
  // failure.
  bool good = Flush();
  if (fd_ >= 0) {
    if (good && sync && ::fsync(fd_) != 0) {
      Fail(ArchiveError::WriteFailed, errno);
      good = false;
    }
    if (::close(fd_) != 0 && good) {
      Fail(ArchiveError::WriteFailed, errno);
      good = false;
    }
    fd_ = -1;
  }
  limit_ = cur_ = buf_.get();
  return good && ok();
}

// ---------------------------------------------------------------- texts

std::string VersionText(int version) { return fmt::format("{:04d}", version); }

int64_t VersionNumber(std::string_view text) {
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // The guard stops before v*10+9 could exceed the int64_t maximum and returns that maximum
    // instead. "0202x" gives 202, and an empty text gives 0.
    if (v > (std::numeric_limits<int64_t>::max() - 9) / 10) {
      return std::numeric_limits<int64_t>::max();
    }
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string ArchiveErrorMessage(ArchiveError error, int systemError,
                                const std::filesystem::path& path) {
  const std::string name = path.string();
  // The errno text, when there is one, goes on its own line after the message. The EndedEarly,
  // Malformed and NotAFile messages leave it out.
  const std::string reason =
      systemError != 0 ? fmt::format("\n({})", std::strerror(systemError)) : std::string();
  switch (error) {
    case ArchiveError::None:
      return {};
    case ArchiveError::OpenFailed:
      return fmt::format("\"{}\" を開けませんでした。{}", name, reason);
    case ArchiveError::EndedEarly:
      return fmt::format(
          "\"{}\" "
          "の途中でファイルの終わりに達しました。\nファイルが壊れているか、途中で切れています。"
          "読み込めた所までを使います。",
          name);
    case ArchiveError::ReadFailed:
      return fmt::format("\"{}\" の読み込み中にエラーが発生しました。{}", name, reason);
    case ArchiveError::Malformed:
      return fmt::format("\"{}\" の内容が正しくありません。読み込めた所までを使います。", name);
    case ArchiveError::WriteFailed:
      return fmt::format("\"{}\" への書き込み中にエラーが発生しました。{}", name, reason);
    case ArchiveError::NotAFile:
      return fmt::format("\"{}\" は通常のファイルではない（FIFO、デバイスなど）ため開けません。",
                         name);
  }
  return {};
}

std::string SaveErrorMessage(ArchiveError error, int systemError,
                             const std::filesystem::path& path) {
  // A refusal that SaveTargetRefusal reports for the path is named in place of the archive error.
  switch (SaveTargetRefusal(path)) {
    case SaveRefusal::Folder:
      return fmt::format("\"{}\" はフォルダーのため保存できません。", path.string());
    case SaveRefusal::ReadOnly:
      return fmt::format("\"{}\" は読み取り専用のため保存できません。", path.string());
    case SaveRefusal::None:
      break;
  }
  // An archive that reported nothing still failed to save, so WriteFailed is shown.
  return ArchiveErrorMessage(error == ArchiveError::None ? ArchiveError::WriteFailed : error,
                             systemError, path);
}

}  // namespace lmr::platform
