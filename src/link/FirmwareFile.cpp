// Firmware update files: reading records and writing files with the same rule.
#include "link/FirmwareFile.h"

#include <fmt/format.h>

#include <stdexcept>

#include "platform/Archive.h"
#include "platform/HexDigits.h"

namespace lmr::link {

// Each record's length byte is the line length plus 0x11, wrapped to eight bits, and decoding
// undoes it. For example, a 40-character line is stored as 57, and (57 - 17) & 0xFF gives 40 back.
// The longest line, 255, wraps to 0x10 and decodes to (16 - 17) & 0xFF = 255.
uint8_t EncodeVkyLength(int n) { return static_cast<uint8_t>((n + kVkyLengthOffset) & 0xFF); }
int DecodeVkyLength(uint8_t stored) { return (stored - kVkyLengthOffset) & 0xFF; }

std::optional<int> VkyVersion(std::span<const uint8_t> file) {
  if (file.size() < 4) return std::nullopt;
  // The three bytes become six upper-case hex digits. Reading stops at the first letter: bytes 01
  // 0A 00 give "010A00", which reads as 10.
  std::string digits = fmt::format("{:02X}{:02X}{:02X}", file[1], file[2], file[3]);
  // Read as a decimal number: the digits up to the first non-decimal one.
  int v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
  }
  return v;
}

VkyCursor::Result VkyCursor::Next(std::string& line) {
  if (pos_ >= file_.size()) return Result::EndOfFile;
  int n = DecodeVkyLength(file_[pos_]);
  if (n < kVkyMinLineLength) return Result::Broken;
  // A line is three characters followed by n - 3 hex digits, stored two digits to a byte. An odd n
  // such as 9 has 6 digits in 3 bytes. An even n such as 8 has 5 digits, also stored in 3 bytes,
  // and the sixth digit is cut by the resize below.
  std::size_t dataBytes = static_cast<std::size_t>(n % 2 == 1 ? (n - 3) / 2 : (n - 2) / 2);
  // pos_ is below the size here, so the subtraction cannot wrap. The record needs its length byte,
  // three characters and its data bytes inside the file.
  if (file_.size() - pos_ < 1 + 3 + dataBytes) return Result::Broken;
  const uint8_t* p = file_.data() + pos_ + 1;
  line.assign(reinterpret_cast<const char*>(p), 3);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < dataBytes; ++i) {
    line += kHex[p[3 + i] >> 4];
    line += kHex[p[3 + i] & 0xF];
  }
  line.resize(static_cast<std::size_t>(n));
  pos_ += 1 + 3 + dataBytes;
  return Result::Line;
}

// The cursor only ever produces hex digits after the first three characters, so only those three
// are checked here. A file whose records all parse but contain no "MK" line still fails. So does a
// file of only the four version bytes.
bool VkyComplete(std::span<const uint8_t> file) {
  if (!VkyVersion(file)) return false;
  VkyCursor cursor(file);
  bool sectionEnd = false;
  std::string line;
  for (;;) {
    switch (cursor.Next(line)) {
      case VkyCursor::Result::EndOfFile:
        return sectionEnd;
      case VkyCursor::Result::Broken:
        return false;
      case VkyCursor::Result::Line:
        break;
    }
    for (int i = 0; i < 3; ++i)
      if (line[i] < 0x20 || line[i] > 0x7E) return false;
    sectionEnd = sectionEnd || VkyCursor::IsSectionEnd(line);
  }
}

std::vector<uint8_t> MakeVkyFile(int version, const std::vector<std::string>& lines) {
  if (version < 0 || version > 999999)
    throw std::invalid_argument(fmt::format("version {} does not fit six digits", version));
  std::string digits = fmt::format("{:06d}", version);
  // Byte 0 is written as 0, and VkyVersion never reads it. For version 10234, the digits "010234"
  // give bytes 0x01, 0x02 and 0x34.
  std::vector<uint8_t> out{0};
  for (int i = 0; i < 6; i += 2) out.push_back(*platform::ReadHexByte(digits.data() + i));
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    int n = static_cast<int>(line.size());
    if (n < kVkyMinLineLength || n > kVkyMaxLineLength)
      throw std::invalid_argument(
          fmt::format("line {}: {} characters (3 to {} allowed)", k + 1, n, kVkyMaxLineLength));
    out.push_back(EncodeVkyLength(n));
    out.insert(out.end(), line.begin(), line.begin() + 3);
    std::string data = line.substr(3);
    // For example, "ABC123" has data "123", which is padded to "1230" and stored as 0x12, 0x30.
    // The stored length 6 makes the reader drop the '0' again.
    if (data.size() % 2 == 1) data += '0';  // the cut digit of an even-length line
    for (std::size_t i = 0; i < data.size(); i += 2) {
      const auto byte = platform::ReadHexByte(data.data() + i);
      if (!byte)
        throw std::invalid_argument(
            fmt::format("line {}: \"{}\" is not hexadecimal data", k + 1, data.substr(i, 2)));
      out.push_back(*byte);
    }
  }
  return out;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
  // Only a regular file: a FIFO or device could keep the update waiting forever.
  platform::ArchiveReader in;
  if (!in.Open(path)) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (auto chunk = in.Borrow(platform::kArchiveBufferSize); !chunk.empty();
       chunk = in.Borrow(platform::kArchiveBufferSize))
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  // The loop ends on the first empty chunk. The read counts as whole only if the reader then
  // reports EndedEarly; any other state gives nullopt.
  if (in.error() != platform::ArchiveError::EndedEarly) return std::nullopt;
  return bytes;
}

}  // namespace lmr::link
