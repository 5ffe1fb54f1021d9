// Firmware update files (.vky): a version in bytes 1..3, then records that
// each stand for one text line the instrument's loader takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lmr::link {

// A record's stored length byte is the line length plus this offset, modulo 256.
inline constexpr uint8_t kVkyLengthOffset = 0x11;
// Lines shorter than their three leading characters cannot be formed.
inline constexpr int kVkyMinLineLength = 3;
inline constexpr int kVkyMaxLineLength = 255;

uint8_t EncodeVkyLength(int n);
int DecodeVkyLength(uint8_t stored);

// Bytes 1..3 as six hexadecimal digits read as a decimal number (01 02 34 is
// 10234); nullopt when the file is shorter than 4 bytes.
std::optional<int> VkyVersion(std::span<const uint8_t> file);

// Walks the records of a file held in memory.
class VkyCursor {
 public:
  explicit VkyCursor(std::span<const uint8_t> file) : file_(file) {}
  enum class Result { Line, EndOfFile, Broken };
  // The next record's line (without line end). Broken: the record is cut short
  // or its length is below three characters.
  Result Next(std::string& line);
  // The next record's line is the end of the first section ("MK" at 2..3).
  static bool IsSectionEnd(const std::string& line) {
    return line.size() >= 3 && line[1] == 'M' && line[2] == 'K';
  }
  std::size_t position() const { return pos_; }

 private:
  std::span<const uint8_t> file_;
  std::size_t pos_ = 4;  // after the version bytes
};

// Whether the whole file can be sent: a version, then records that all form
// text lines (three printable characters and hexadecimal digits) up to its
// end, the end of the first section among them.
bool VkyComplete(std::span<const uint8_t> file);

// Builds an update file from a version and text lines, each three characters
// followed by hexadecimal digits. Throws std::invalid_argument for a line the
// format cannot hold (too short or long, non-hexadecimal data) or a version
// outside 0..999999.
std::vector<uint8_t> MakeVkyFile(int version, const std::vector<std::string>& lines);

// Reads a whole file; nullopt when it cannot be read.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path);

}  // namespace lmr::link
