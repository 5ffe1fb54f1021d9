// The MODBUS check codes: the CRC-16 register stepped byte by byte and four
// bytes at a time, and the frame residue the decoder relies on.
#include <gtest/gtest.h>

#include <vector>

#include "search/CheckCodes.h"

namespace lmr::search {
namespace {

// The polynomial applied bit by bit, independent of the tables.
uint16_t BitwiseCrc(const std::vector<uint8_t>& bytes) {
  uint16_t reg = 0xFFFF;
  for (uint8_t b : bytes) {
    reg ^= b;
    for (int k = 0; k < 8; ++k) reg = (reg & 1) ? (reg >> 1) ^ 0xA001 : reg >> 1;
  }
  return reg;
}

TEST(CheckCodesTest, Crc16StepsAgreeWithThePolynomial) {
  const std::vector<uint8_t> digits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc16(digits), 0x4B37);  // the MODBUS check value
  std::vector<uint8_t> bytes;
  uint32_t seed = 12345;
  for (int n = 0; n < 64; ++n) {
    seed = seed * 1103515245 + 12345;
    bytes.push_back(static_cast<uint8_t>(seed >> 16));
    uint16_t four = kCrc16Init;
    size_t i = 0;
    for (; i + 4 <= bytes.size(); i += 4)
      four = Crc16Update4(four, bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]);
    for (; i < bytes.size(); ++i) four = Crc16Update(four, bytes[i]);
    ASSERT_EQ(four, BitwiseCrc(bytes)) << bytes.size() << " bytes";
    ASSERT_EQ(Crc16(bytes), BitwiseCrc(bytes));
  }
  // A frame followed by its CRC, low byte first, leaves the register at 0.
  auto cells = CheckCells(kCheckCrc16, bytes);
  bytes.insert(bytes.end(), cells.begin(), cells.end());
  EXPECT_EQ(Crc16(bytes), 0);
}

TEST(CheckCodesTest, LrcMakesTheSumZero) {
  const std::vector<uint8_t> frame{0x11, 0x03, 0x00, 0x6B, 0x00, 0x03};
  EXPECT_EQ(Lrc(frame), 0x7E);
  const auto cells = CheckCells(kCheckLrc, frame);
  EXPECT_EQ(cells[0], '7');
  EXPECT_EQ(cells[1], 'E');
}

}  // namespace
}  // namespace lmr::search
