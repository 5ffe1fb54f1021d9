// The data-block decoder's vector loops behind one table: storing a run of
// records, summing bytes and decoding MODBUS items a group at a time, one file
// per level (DecodeSse2.cpp, DecodeAvx2.cpp, DecodeAvx512.cpp) beside the
// scalar loops of DataBlock.cpp. A decoder uses the best level the processor
// has unless its caller names a lower one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define LMR_DECODER_AVX2 1
#endif

namespace lmr::capture {
struct CaptureInfo;
}

namespace lmr::link {

struct ModbusMarks;

enum class DecodeLevel { kScalar, kSse2, kAvx2, kAvx512 };

// The best level this processor has (found once).
DecodeLevel BestDecodeLevel();

// A run of records being stored into the ring, 8 bytes each with the code in
// the low and the address in the high half (as a record lies in memory). The
// item bytes and the ring never overlap.
struct RecordRun {
  const uint8_t* p;    // the next item
  unsigned char* dst;  // the next record
  std::size_t n;       // records left
  uint32_t address;    // the next record's address
  int width;           // bytes per item: 2 or 4

  // Stores the next `count` records one at a time.
  void Single(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      uint64_t record;
      if (width == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        record = __builtin_bswap32(v) | uint64_t{address} << 32;
      } else {
        uint16_t v;
        std::memcpy(&v, p, 2);
        record = uint64_t{__builtin_bswap16(v)} << 16 | uint64_t{address} << 32;
      }
      std::memcpy(dst, &record, 8);
      p += width;
      dst += 8;
      ++address;
    }
    n -= count;
  }
  // Moves past `count` records a vector loop has stored.
  void Advance(std::size_t count) {
    p += count * static_cast<std::size_t>(width);
    dst += 8 * count;
    address += static_cast<uint32_t>(count);
    n -= count;
  }
};

// The records a MODBUS group loop may write past the block's last record.
inline constexpr std::size_t kGroupSlack = 16;

struct DecodeKernels {
  // Stores what its vector loop takes of `run` (streaming stores when
  // `stream`), leaving the rest for `Single`; null at the scalar level.
  void (*storeRun)(RecordRun& run, bool stream);
  // Adds up the bytes of `p` from `i` on while whole steps remain; `i` ends
  // where the steps end.
  uint64_t (*sumBytes)(const uint8_t* p, std::size_t n, std::size_t& i);
  // Appends MODBUS items of `p` a group at a time, from `address` on (which
  // it moves on), marking the frames of `marks`' histories; returns the items
  // done, whose bytes it adds to `itemSum`, and leaves the rest to the scalar
  // loop. The ring must hold the `count` items and `kGroupSlack` records more
  // without wrapping, and the address counter must not wrap within them.
  // Null below AVX2.
  std::size_t (*appendModbusGroups)(capture::CaptureInfo& info, const uint8_t* p, std::size_t count,
                                    uint32_t& address, ModbusMarks& marks, uint64_t& itemSum);
  // The number of mark items among `count` MODBUS items, whose bytes it adds
  // to `itemSum`; null where `appendModbusGroups` is.
  std::size_t (*countModbusMarks)(const uint8_t* p, std::size_t count, uint64_t& itemSum);
};

// The loops of `level`; a level the processor lacks gives the best it has.
const DecodeKernels& KernelsOf(DecodeLevel level);

#if defined(__SSE2__)
void StoreRunSse2(RecordRun& run, bool stream);
uint64_t SumBytesSse2(const uint8_t* p, std::size_t n, std::size_t& i);
#endif
#if defined(LMR_DECODER_AVX2)
void StoreRunAvx2(RecordRun& run, bool stream);
uint64_t SumBytesAvx2(const uint8_t* p, std::size_t n, std::size_t& i);
std::size_t AppendModbusGroupsAvx2(capture::CaptureInfo& info, const uint8_t* p, std::size_t count,
                                   uint32_t& address, ModbusMarks& marks, uint64_t& itemSum);
std::size_t CountModbusMarksAvx2(const uint8_t* p, std::size_t count, uint64_t& itemSum);
std::size_t AppendModbusGroupsAvx512(capture::CaptureInfo& info, const uint8_t* p,
                                     std::size_t count, uint32_t& address, ModbusMarks& marks,
                                     uint64_t& itemSum);
#endif

}  // namespace lmr::link
