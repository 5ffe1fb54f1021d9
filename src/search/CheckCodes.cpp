// CRC-16 and LRC check codes.
#include "search/CheckCodes.h"

namespace lmr::search {

namespace {

// Entry n is byte n shifted through eight steps with the reflected polynomial A001, which is the
// per-byte step that Crc16Update looks up.
constexpr std::array<uint16_t, 256> MakeCrc16Table() {
  std::array<uint16_t, 256> t{};
  for (unsigned n = 0; n < 256; ++n) {
    uint16_t reg = static_cast<uint16_t>(n);
    for (int bit = 0; bit < 8; ++bit)
      reg =
          (reg & 1) ? static_cast<uint16_t>((reg >> 1) ^ 0xA001) : static_cast<uint16_t>(reg >> 1);
    t[n] = reg;
  }
  return t;
}

// Slice k: a byte followed by k zero bytes.
constexpr std::array<std::array<uint16_t, 256>, 4> MakeCrc16Slices() {
  std::array<std::array<uint16_t, 256>, 4> t{};
  t[0] = MakeCrc16Table();
  // Each slice pushes the previous one through one more step with a zero byte: shift right by 8
  // and xor with the table entry of the low byte.
  for (size_t k = 1; k < 4; ++k)
    for (size_t n = 0; n < 256; ++n)
      t[k][n] = static_cast<uint16_t>((t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF]);
  return t;
}

}  // namespace

const std::array<uint16_t, 256> kCrc16Table = MakeCrc16Table();
const std::array<std::array<uint16_t, 256>, 4> kCrc16Slices = MakeCrc16Slices();

uint16_t Crc16(std::span<const uint8_t> bytes) {
  uint16_t reg = kCrc16Init;
  for (uint8_t b : bytes) reg = Crc16Update(reg, b);
  return reg;
}

uint8_t Lrc(std::span<const uint8_t> bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  // Negating the 8-bit sum makes the bytes plus their LRC sum to 0 modulo 256. For example, bytes
  // 01 03 have sum 04 and LRC FC.
  return static_cast<uint8_t>(-sum);
}

std::array<uint8_t, 2> CheckCells(int kind, std::span<const uint8_t> bytes) {
  if (kind == kCheckLrc) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    uint8_t lrc = Lrc(bytes);
    // The LRC goes out as two ASCII hexadecimal characters, so FC becomes 'F' then 'C'.
    return {static_cast<uint8_t>(kHex[lrc >> 4]), static_cast<uint8_t>(kHex[lrc & 0xF])};
  }
  uint16_t crc = Crc16(bytes);
  // Low byte first, which is the order that leaves Crc16Update's register at 0 over the frame and
  // its CRC.
  return {static_cast<uint8_t>(crc & 0xFF), static_cast<uint8_t>(crc >> 8)};
}

}  // namespace lmr::search
