// Buffered reader and writer of the archive format that capture files and
// settings files use: little-endian integers without padding, texts with a
// length prefix (one byte below 255), marker texts and four-digit version texts.
//
// Neither class throws. A reader that runs out of data or fails to read stops:
// the value asked for is left unchanged, every later read fails too, and
// `error()` says why; callers check `ok()` at the points where it matters and
// keep what was read before. A writer that fails stops writing the same way.
#pragma once

#include <sys/types.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace lmr::platform {

enum class ArchiveError {
  None,
  OpenFailed,   // the file cannot be opened or created
  EndedEarly,   // the data ended in the middle of a value
  ReadFailed,   // the system reported a read error
  Malformed,    // a text length no file of ours can hold
  WriteFailed,  // the system reported a write error (disk full, ...)
  NotAFile,     // a FIFO, device or socket: its data may never end, or its open block
};

// Opens `path` for reading only when it is a regular file, and without
// waiting for a FIFO's writer. Returns the descriptor, or -1 with `error`
// OpenFailed (and `systemError`, EISDIR for a folder) or NotAFile.
int OpenRegularFile(const std::filesystem::path& path, ArchiveError& error, int& systemError);

inline constexpr size_t kArchiveBufferSize = 64 * 1024;

// An unsigned value converted between the machine's order and little-endian
// (the same operation both ways).
template <typename U>
constexpr U LittleEndian(U u) {
  if constexpr (std::endian::native == std::endian::little || sizeof(U) == 1) {
    return u;
  } else {
    U out = 0;
    for (size_t i = 0; i < sizeof(U); ++i)
      out = static_cast<U>((out << 8) | ((u >> (8 * i)) & 0xFF));
    return out;
  }
}
// Longest text the reader accepts; every text the program writes is far shorter.
inline constexpr uint32_t kArchiveMaxText = 64 * 1024;

class ArchiveReader {
 public:
  // A reader with nothing open; `Open` attaches a file.
  explicit ArchiveReader(size_t bufferSize = kArchiveBufferSize);
  // Reads from memory that must outlive the reader (no copy is made).
  explicit ArchiveReader(std::span<const uint8_t> bytes);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Opens `path` for reading; false (error OpenFailed, or NotAFile for
  // anything but a regular file or folder) when it cannot be opened.
  bool Open(const std::filesystem::path& path);

  bool ok() const { return error_ == ArchiveError::None; }
  ArchiveError error() const { return error_; }
  // The errno of a failed open or read, else 0.
  int systemError() const { return systemError_; }
  // Bytes consumed so far.
  uint64_t position() const { return base_ + static_cast<uint64_t>(cur_ - start_); }

  // One little-endian integer (or enum). On failure `v` keeps its value.
  template <typename T>
  bool Read(T& v) {
    static_assert((std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>);
    if (static_cast<size_t>(end_ - cur_) < sizeof(T) && !Fill(sizeof(T))) return false;
    std::make_unsigned_t<T> u;
    std::memcpy(&u, cur_, sizeof(T));
    cur_ += sizeof(T);
    v = static_cast<T>(LittleEndian(u));
    return true;
  }

  // Exactly `n` bytes into `dst`. When the data ends first, the bytes that
  // were there are copied, the rest of `dst` is untouched and false returned.
  bool Bytes(void* dst, size_t n);
  // A text with its length prefix, as raw bytes (no code-page conversion).
  bool Text(std::string& out);
  // Skips `n` bytes.
  bool Skip(uint64_t n);

  // Zero-copy bulk access: up to `max` bytes straight from the buffer, a
  // multiple of `unit` bytes long (unit at most the buffer size). The span is
  // valid until the next call. An empty span means the data ended (error
  // EndedEarly, unless fewer than `unit` bytes were asked for) or a read failed.
  std::span<const uint8_t> Borrow(size_t max, size_t unit = 1);

  // True when every byte was consumed (reads nothing that a later call needs).
  bool AtEnd();

 private:
  bool Fill(size_t needed);
  // One read() from the file: bytes read, 0 at its end, -1 after a failure.
  ssize_t ReadFromFile(uint8_t* dst, size_t n);
  void Fail(ArchiveError e, int sys = 0);

  std::unique_ptr<uint8_t[]> owned_;
  size_t capacity_ = 0;
  int fd_ = -1;
  bool sourceDone_ = false;
  const uint8_t* start_ = nullptr;  // buffer start; file offset `base_`
  const uint8_t* cur_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint64_t base_ = 0;
  ArchiveError error_ = ArchiveError::None;
  int systemError_ = 0;
};

class ArchiveWriter {
 public:
  explicit ArchiveWriter(size_t bufferSize = kArchiveBufferSize);
  // Appends everything written to `sink` instead of a file.
  explicit ArchiveWriter(std::vector<uint8_t>& sink, size_t bufferSize = kArchiveBufferSize);
  // Closes an open file without reporting errors; call Close() to learn them.
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Creates or truncates `path`; false (error OpenFailed) when it cannot.
  bool Create(const std::filesystem::path& path);

  bool ok() const { return error_ == ArchiveError::None; }
  ArchiveError error() const { return error_; }
  int systemError() const { return systemError_; }
  uint64_t position() const { return base_ + static_cast<uint64_t>(cur_ - buf_.get()); }

  template <typename T>
  void Write(T v) {
    static_assert((std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>);
    if (static_cast<size_t>(limit_ - cur_) < sizeof(T) && !MakeRoom(sizeof(T))) return;
    // A local copy of the position: a byte store through it could otherwise
    // alias the member and force a reload per value.
    uint8_t* p = cur_;
    const auto u = LittleEndian(static_cast<std::make_unsigned_t<T>>(v));
    std::memcpy(p, &u, sizeof(T));
    cur_ = p + sizeof(T);
  }

  void Bytes(const void* src, size_t n);
  // A text with its length prefix; the bytes are written as they are.
  void Text(std::string_view text);

  // Zero-copy bulk access: free buffer space of at least `min` bytes (min at
  // most the buffer size) to fill and then hand back with `Advance`. Empty
  // after a write error.
  std::span<uint8_t> Space(size_t min);
  void Advance(size_t n) { cur_ += n; }

  // Writes out the buffer; with `sync` also asks the system to put the file on
  // disk. Closes the file. True when everything was written.
  bool Close(bool sync = false);

 private:
  bool MakeRoom(size_t needed);
  bool Flush();
  bool WriteToFile(const uint8_t* p, size_t n);
  void Fail(ArchiveError e, int sys = 0);

  std::unique_ptr<uint8_t[]> buf_;
  size_t capacity_ = 0;
  uint8_t* cur_ = nullptr;
  uint8_t* limit_ = nullptr;
  uint64_t base_ = 0;
  int fd_ = -1;
  std::vector<uint8_t>* sink_ = nullptr;
  ArchiveError error_ = ArchiveError::None;
  int systemError_ = 0;
};

// Version texts: four decimal digits, "0202" for 202.
std::string VersionText(int version);
// The text's leading decimal digits as a number (leading zeros allowed); 0
// when it starts with anything else, and a huge value saturates.
int64_t VersionNumber(std::string_view text);

// The message shown for a failed read or write of `path` (UTF-8, names the file).
std::string ArchiveErrorMessage(ArchiveError error, int systemError,
                                const std::filesystem::path& path);
// The message for a failed save of `path`: a folder or a read-only file in
// its place is named as the reason; otherwise that of `error` (WriteFailed
// when the archive itself reported nothing, as after a failed rename).
std::string SaveErrorMessage(ArchiveError error, int systemError,
                             const std::filesystem::path& path);

}  // namespace lmr::platform
