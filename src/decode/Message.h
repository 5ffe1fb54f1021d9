// One decoded message of a capture as the index keeps it: where its records
// lie, who sent it, its address and function, and how it ended. The bytes
// stay in the capture; DescribeMessage reads them again when a row is shown.
#pragma once

#include <cstdint>

namespace lmr::decode {

// The protocol a capture is decoded as.
enum class Protocol : uint8_t { kAsync, kSpi, kI2c, kModbusRtu, kModbusAscii };

// Who sent the message: SD, RD, or both (an SPI transfer clocks both sides).
enum Direction : uint8_t { kDirSd = 0, kDirRd = 1, kDirBoth = 2 };

// What the instrument itself said of a MODBUS frame (its frame marks).
enum InstrumentMark : uint8_t { kMarkNone = 0, kMarkGood = 1, kMarkBad = 2 };

// The status a row shows: the first that applies in this order.
enum class Status : uint8_t { kCutAtStart, kCutAtEnd, kErrorInside, kBadCheck, kGood };

// Bits of `Message::flags`.
inline constexpr uint8_t kFlagDirectionMask = 0x03;
inline constexpr uint8_t kFlagBadCheck = 0x04;     // the recomputed check code does not match
inline constexpr uint8_t kFlagErrorInside = 0x08;  // a line error replaced a character
inline constexpr uint8_t kFlagCutAtStart = 0x10;   // began before the capture's (or ring's) start
inline constexpr uint8_t kFlagCutAtEnd = 0x20;     // the capture ended before the message did
inline constexpr int kFlagMarkShift = 6;           // two bits: InstrumentMark

// Bits of `Message::function` in I2C messages.
inline constexpr uint8_t kI2cRead = 0x01;           // the address byte asked for a read
inline constexpr uint8_t kI2cTenBit = 0x02;         // the two-byte 10-bit address form
inline constexpr uint8_t kI2cNack = 0x04;           // at least one byte was not acknowledged
inline constexpr uint8_t kI2cRepeatedStart = 0x08;  // a repeated start ended it (no stop)
inline constexpr uint8_t kI2cNoAddress = 0x10;      // no address byte (began before a start)
inline constexpr uint8_t kI2cPartialAddress =
    0x20;  // 10-bit read whose low address byte is unknown

// 16 bytes per message: a full ring of short frames stays an index, not a copy.
struct Message {
  int32_t first = 0;     // ring index of the message's first record
  int32_t last = 0;      // ring index of its last record
  int32_t partner = -1;  // MODBUS: the number of the request this message answers, else -1
  uint16_t address = 0;  // MODBUS slave address, I2C address (7 or 10 bits)
  uint8_t function = 0;  // MODBUS function code as sent; I2C: kI2c* bits
  uint8_t flags = 0;

  Direction Dir() const { return static_cast<Direction>(flags & kFlagDirectionMask); }
  InstrumentMark Mark() const { return static_cast<InstrumentMark>(flags >> kFlagMarkShift); }
  Status StatusOf() const {
    if (flags & kFlagCutAtStart) return Status::kCutAtStart;
    if (flags & kFlagCutAtEnd) return Status::kCutAtEnd;
    if (flags & kFlagErrorInside) return Status::kErrorInside;
    if (flags & kFlagBadCheck) return Status::kBadCheck;
    return Status::kGood;
  }
  bool Bad() const { return StatusOf() != Status::kGood; }
  bool operator==(const Message&) const = default;
};
static_assert(sizeof(Message) == 16);

}  // namespace lmr::decode
