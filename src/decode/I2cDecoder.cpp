// I2C transfers: from a start condition to the stop, a repeated start ending
// one part and opening the next, with the 7- or 10-bit address, the read or
// write bit and whether every byte was acknowledged.
#include "decode/StreamDecoder.h"

namespace lmr::decode {
namespace {

using capture::HiOf;
using capture::KindOf;
using capture::LoOf;

// Condition records: code 1 is a start (or repeated start), any other code
// the stop.
constexpr uint32_t kConditionStart = 1;
// An I2C data record whose byte was not acknowledged (SDA high on the ninth
// clock) carries lo bit 8; SPI's shifted-in byte uses the same bits, I2C has
// no second byte there.
constexpr uint32_t kNackBit = 0x100;

class I2cDecoder final : public StreamDecoder<I2cDecoder> {
 public:
  explicit I2cDecoder(const DecodeSettings& s) : StreamDecoder(s) {}

  void Record(int32_t index, uint32_t code) {
    switch (KindOf(code)) {
      case capture::kKindI2cCondition:
        Condition(index, code);
        break;
      case capture::kKindSdData:
      case capture::kKindRdData:
        if (!open_) Open(index, true);
        DataByte(index, code);
        break;
      case capture::kKindSdError:
      case capture::kKindRdError:
        if (!open_) Open(index, true);
        msg_.last = index;
        msg_.flags |= kFlagErrorInside;
        // A byte lost in the address makes the rest data of an unknown address.
        if (stage_ != kData) {
          msg_.function |= kI2cNoAddress;
          stage_ = kData;
        }
        break;
      default:
        break;
    }
  }

  // Idle time has no part in a transfer's bounds.
  void Gap(int64_t) {}

  // Blocks of 64 records without line errors: conditions open and close
  // transfers, the data between them is read as the transfer's address and
  // then counted; records of other kinds have no part in a transfer. A line
  // error ends the block's walk and goes through Record. Then data bytes
  // after the address only extend the transfer (and may carry a NACK).
  int32_t Skip(const capture::CaptureRecord* r, int32_t i, int32_t end) {
    constexpr std::array<TopTest, 5> kTests{{
        {0xF0, capture::kKindSdData << 4},
        {0xF0, capture::kKindRdData << 4},
        {0xF0, capture::kKindI2cCondition << 4},
        {0xF0, capture::kKindSdError << 4},
        {0xF0, capture::kKindRdError << 4},
    }};
    while (end - i >= 64) {
      const BlockKinds<5> k = ClassifyBlock(r + i, kTests, kNackBit);
      const uint64_t data = k.pass[0] | k.pass[1], other = k.pass[3] | k.pass[4];
      const int limit = other ? __builtin_ctzll(other) : 64;
      const uint64_t within = ~BitsFrom(limit);
      uint64_t events = k.pass[2] & within;
      int pos = 0;
      while (events) {
        const int e = __builtin_ctzll(events);
        Bytes(r, i, data & BitsFrom(pos) & ~BitsFrom(e), k.low);
        Condition(i + e, r[i + e].code);
        pos = e + 1;
        events &= events - 1;
      }
      Bytes(r, i, data & BitsFrom(pos) & within, k.low);
      i += limit;
      if (limit < 64) return i;
    }
    if (!open_ || stage_ != kData) return i;
    const int32_t from = i;
    uint32_t lo = 0;
    for (; i < end && (r[i].code >> 28) - 1u < 2u; ++i) lo |= r[i].code;
    if (i != from) msg_.last = i - 1;
    if (lo & kNackBit) msg_.function |= kI2cNack;
    return i;
  }

  void End() { EmitCut(); }

 private:
  enum Stage { kAddress, kTenBitLow, kData };

  // A start (or repeated start) opens a transfer; any other condition is the stop.
  void Condition(int32_t index, uint32_t code) {
    if ((HiOf(code) & 0xFF) == kConditionStart) {
      if (open_) {
        msg_.function |= kI2cRepeatedStart;
        EmitOpen();
      } else {
        tenBitAddress_ = -1;
      }
      Open(index, false);
    } else if (open_) {
      msg_.last = index;
      EmitOpen();
      tenBitAddress_ = -1;
    }
  }

  // A byte of the open transfer.
  void DataByte(int32_t index, uint32_t code) {
    msg_.last = index;
    Byte(static_cast<uint8_t>(HiOf(code)));
    if (LoOf(code) & kNackBit) msg_.function |= kI2cNack;
  }

  // The data records `run` of the block at `at` (`nack`: those not
  // acknowledged): the address bytes one by one, the rest counted.
  void Bytes(const capture::CaptureRecord* r, int32_t at, uint64_t run, uint64_t nack) {
    while (run) {
      const int b = __builtin_ctzll(run);
      if (!open_) Open(at + b, true);
      if (stage_ == kData) {
        msg_.last = at + 63 - __builtin_clzll(run);
        if (nack & run) msg_.function |= kI2cNack;
        return;
      }
      DataByte(at + b, r[at + b].code);
      run &= run - 1;
    }
  }

  void Open(int32_t index, bool withoutStart) {
    Begin(index, kDirSd);
    stage_ = withoutStart ? kData : kAddress;
    if (withoutStart) {
      msg_.flags |= kFlagCutAtStart;
      msg_.function |= kI2cNoAddress;
    }
  }

  void Byte(uint8_t b) {
    if (stage_ == kAddress) {
      const bool read = b & 1u;
      if (read) {
        msg_.function |= kI2cRead;
        msg_.flags = static_cast<uint8_t>((msg_.flags & ~kFlagDirectionMask) | kDirRd);
      }
      if ((b & 0xF8) == 0xF0) {
        // 11110xx: the two high bits of a 10-bit address. A write sends the
        // low eight bits next; a read after a repeated start names the
        // address the write part before it completed.
        msg_.function |= kI2cTenBit;
        const uint16_t high = static_cast<uint16_t>(((b >> 1) & 3u) << 8);
        msg_.address = high;
        if (!read) {
          stage_ = kTenBitLow;
          return;
        }
        if (tenBitAddress_ >= 0 && (tenBitAddress_ & 0x300) == high)
          msg_.address = static_cast<uint16_t>(tenBitAddress_);
        else
          msg_.function |= kI2cPartialAddress;
      } else {
        msg_.address = b >> 1;
      }
      stage_ = kData;
      return;
    }
    if (stage_ == kTenBitLow) {
      msg_.address = static_cast<uint16_t>(msg_.address | b);
      tenBitAddress_ = msg_.address;
      stage_ = kData;
    }
  }

  Stage stage_ = kAddress;
  // The 10-bit address of the transfer's write part, for its read part.
  int32_t tenBitAddress_ = -1;
};

}  // namespace

std::unique_ptr<Decoder> MakeI2cDecoder(const DecodeSettings& s) {
  return std::make_unique<I2cDecoder>(s);
}

}  // namespace lmr::decode
