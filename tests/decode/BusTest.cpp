// I2C and SPI transfers: starts, repeated starts, stops, NACK, 10-bit
// addresses; SPI byte pairs split by idle gaps, row breaks and the select line.
#include <gmock/gmock.h>

#include "DecodeFixture.h"

namespace lmr::test {
namespace {

using decode::Status;
using ::testing::HasSubstr;

// Condition codes for Script().Condition; kNack goes in Data's last argument and shows as "(NACK)"
// after the byte.
constexpr uint32_t kStart = 1, kStop = 2;
constexpr uint32_t kNack = 0x100;

class BusTest : public DecodeFixture {};

TEST_F(BusTest, I2cRepeatedStartSplitsARegisterRead) {
  // I2C puts the 7-bit address above the read/write bit, so 0xA0 and 0xA1 both show as 0x50.
  Script(settings::kI2c)
      .Condition(kStart)
      .Bytes(kSd, {0xA0, 0x10})
      .Condition(kStart)
      .Data(kSd, 0xA1)
      .Data(kRd, 0x5A)
      .Data(kRd, 0x33, 0, false, kNack)
      .Condition(kStop);
  Decode();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(rows[0].address, "0x50");
  EXPECT_EQ(rows[0].summary, "write, 1 byte, repeated start");
  EXPECT_EQ(rows[0].direction, "SD");
  // Records 0 to 2 are start, A0 and 10. The repeated start at 3 opens the read, which runs
  // through the stop at 7.
  EXPECT_EQ(messages[0].first, 0);
  EXPECT_EQ(messages[0].last, 2);
  EXPECT_EQ(rows[1].address, "0x50");
  // The byte count leaves out the address byte, though the data column still shows A1.
  EXPECT_EQ(rows[1].summary, "read, 2 bytes, NACK");
  EXPECT_EQ(rows[1].data, "A1 5A 33(NACK)");
  EXPECT_EQ(rows[1].direction, "RD");
  EXPECT_EQ(messages[1].first, 3);
  EXPECT_EQ(messages[1].last, 7);
  for (const auto& m : messages) EXPECT_EQ(m.StatusOf(), Status::kGood);
}

TEST_F(BusTest, I2cTenBitAddressCarriesOverToTheReadPart) {
  // Address 0x2A5: 11110 10 0, low byte A5; the read part repeats only 11110 10 1.
  Script(settings::kI2c)
      .Condition(kStart)
      .Bytes(kSd, {0xF4, 0xA5, 0x01})
      .Condition(kStart)
      .Data(kSd, 0xF5)
      .Data(kRd, 0x42)
      .Condition(kStop)
      .Condition(kStart)
      .Data(kSd, 0xF5)
      .Condition(kStop);
  Decode();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(rows[0].address, "0x2A5");
  EXPECT_EQ(rows[0].summary, "write, 1 byte, 10-bit address, repeated start");
  EXPECT_EQ(rows[1].address, "0x2A5");
  EXPECT_EQ(rows[1].summary, "read, 1 byte, 10-bit address");
  // A read without the write part before it knows only the high bits.
  EXPECT_TRUE(messages[2].function & decode::kI2cPartialAddress);
}

TEST_F(BusTest, I2cCutTransfersAndErrors) {
  Script(settings::kI2c)
      .Bytes(kSd, {0x12, 0x34})
      .Condition(kStop)
      .Condition(kStart)
      .Data(kSd, 0x90)
      .Error(kSd, capture::kErrOE)
      .Condition(kStop)
      .Condition(kStart)
      .Bytes(kSd, {0x90, 0x01});
  Decode();
  ASSERT_EQ(messages.size(), 3u);
  // Bytes before any start have no address byte, so the address stays empty.
  EXPECT_EQ(messages[0].StatusOf(), Status::kCutAtStart);
  EXPECT_EQ(rows[0].address, "");
  EXPECT_EQ(messages[1].StatusOf(), Status::kErrorInside);
  // The error record is shown in place in the data, and marks the message as kErrorInside.
  EXPECT_EQ(rows[1].data, "90 !OE");
  // The third transfer has no stop before the capture ends.
  EXPECT_EQ(messages[2].StatusOf(), Status::kCutAtEnd);
}

TEST_F(BusTest, SpiTransfersArePairsBetweenGapsBreaksAndSelectChanges) {
  // The select line's bit in LineChange masks.
  constexpr uint32_t kSs = 1u << settings::kSlotRs;
  // Data's last argument carries the MISO byte in its high byte: 0xFF00 becomes "/FF". The 06 pair
  // follows 00/02 with no idle item, so only its true flag splits it off.
  Script(settings::kSpi)
      .Idle(3)
      .Data(kSd, 0x9F, 0, true, 0xFF00)
      .Data(kSd, 0x00, 0, false, 0xEF00)
      .Data(kSd, 0x00, 0, false, 0x4000)
      .Idle(1)
      .Data(kSd, 0x05, 0, true, 0x0000)
      .Data(kSd, 0x00, 0, false, 0x0200)
      .Data(kSd, 0x06, 0, true, 0x0000)
      .LineChange(0, kSs)
      .Data(kSd, 0x03, 0, false, 0x0000)
      .Error(kSd, capture::kErrOE)
      .LineChange(kSs, kSs)
      .Data(kSd, 0x01, 0, false, 0x0000)
      .Idle(1);
  Decode();
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(rows[0].data, "9F/FF 00/EF 00/40");
  EXPECT_EQ(rows[0].summary, "3 byte pairs (MOSI/MISO)");
  EXPECT_EQ(rows[0].direction, "SD/RD");
  EXPECT_EQ(rows[1].data, "05/00 00/02");
  EXPECT_EQ(rows[2].data, "06/00");  // then SS went high
  // A line change that leaves the select as it was keeps the transfer.
  EXPECT_EQ(rows[3].data, "03/00 !OE 01/00");
  EXPECT_EQ(messages[3].StatusOf(), Status::kErrorInside);
  for (int i : {0, 1, 2}) EXPECT_EQ(messages[i].StatusOf(), Status::kGood);
}

TEST_F(BusTest, SpiTransferAtTheCapturesEndIsCut) {
  // No gap or stop follows the pair, so the transfer is still open at the end.
  Script(settings::kSpi).Idle(1).Data(kSd, 0x9F, 0, true, 0xFF00);
  Decode();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].StatusOf(), Status::kCutAtEnd);
}

}  // namespace
}  // namespace lmr::test
