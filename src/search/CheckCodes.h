// Check codes appended to transmit messages: the CRC-16 of MODBUS RTU frames
// and the LRC of MODBUS ASCII frames.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace lmr::search {

// The program-wide check-code kinds.
inline constexpr int kCheckCrc16 = 10;
inline constexpr int kCheckLrc = 12;

// CRC-16 with the MODBUS polynomial: register FFFF, reflected polynomial A001.
uint16_t Crc16(std::span<const uint8_t> bytes);

// One byte into a running CRC-16 register (start with kCrc16Init). A frame
// followed by its own CRC, low byte first, leaves the register at 0.
inline constexpr uint16_t kCrc16Init = 0xFFFF;
extern const std::array<uint16_t, 256> kCrc16Table;
inline uint16_t Crc16Update(uint16_t reg, uint8_t byte) {
  return static_cast<uint16_t>((reg >> 8) ^ kCrc16Table[(reg ^ byte) & 0xFF]);
}

// Four bytes at once (b0 first) through tables of one, two, three and four
// steps: the same register as four Crc16Update calls, in about a third of
// the dependent steps.
extern const std::array<std::array<uint16_t, 256>, 4> kCrc16Slices;
inline uint16_t Crc16Update4(uint16_t reg, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  const unsigned x = reg ^ (b0 | (unsigned{b1} << 8));
  return static_cast<uint16_t>(kCrc16Slices[3][x & 0xFF] ^ kCrc16Slices[2][x >> 8] ^
                               kCrc16Slices[1][b2] ^ kCrc16Slices[0][b3]);
}

// The two's complement of the 8-bit sum of the byte values.
uint8_t Lrc(std::span<const uint8_t> bytes);

// The two check cells the instrument expects after the bytes: for CRC-16 the
// low byte then the high byte; for the LRC its two upper-case hexadecimal
// characters, high digit first. Any kind other than kCheckLrc is CRC-16.
std::array<uint8_t, 2> CheckCells(int kind, std::span<const uint8_t> bytes);

}  // namespace lmr::search
