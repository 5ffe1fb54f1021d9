// Decoding of the instrument's data blocks ("BD" replies) into the capture
// record store: the address counter, MODBUS frame marks and the periodic
// automatic-save test, for the text dialect (QM-10A) and the framed dialect.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "capture/CaptureStore.h"
#include "link/DecodeKernels.h"

namespace lmr::link {

// Where the instrument's address counter wraps, for a model and item width.
uint32_t InstrumentCapacity(int32_t model, bool wideRecords);

// The percentage of the instrument's filled memory that `last` records make
// up, or -1 when nothing can be computed (no fill reported).
int ReceptionPercent(int32_t model, bool wideRecords, int fillPercent, int32_t last);

// One direction's MODBUS frame tracking: the four most recent data-record
// indices (h0 newest) and the pending mark the data view reads.
struct ModbusDirectionMarks {
  std::array<int32_t, 4> history{};           // h0..h3
  int32_t state = 0;                          // 0 none, 1 good frame, 2 bad frame
  std::array<int32_t, 2> remembered{-1, -1};  // older first
  int32_t known = 0;  // entries of `history` a record has set since the reset (0..4)
};

// MODBUS mark tracking of both directions (0 SD, 1 RD).
struct ModbusMarks {
  std::array<ModbusDirectionMarks, 2> dir{};
  // What starting a measurement does.
  void Reset() { dir = {}; }
};

// MODBUS frame codes written into bits 25..27 of a data record.
inline constexpr uint32_t kModbusGoodFrame = 4;
inline constexpr uint32_t kModbusBadFrame = 5;

// Starts an automatic save of records `from`..`to` and returns the successor of
// `to` (RequestAutoSave of the capture store). Kind 2 is a periodic save.
using AutoSaveRequest = std::function<int32_t(int kind, int32_t from, int32_t to)>;

// What a block decoder keeps between blocks.
struct BlockDecoder {
  ModbusMarks marks;
  // The environment's automatic-saving option; with it off no save is asked.
  bool autoSaveOption = false;
  AutoSaveRequest requestAutoSave;
  // The vector loops it decodes with: the best the processor has, unless a
  // test or a benchmark names a lower level.
  DecodeLevel level = BestDecodeLevel();
};

// Decodes the "BD" reply of `n` bytes in `frame` and appends its records;
// false when its checksum or layout is wrong (nothing is appended then).
// `autoSave` is true while a measurement runs (live monitoring).
bool DecodeDataBlock(int32_t model, capture::CaptureInfo& info, bool autoSave, const uint8_t* frame,
                     std::size_t n, BlockDecoder& decoder);

// The two checksum tests of data blocks, summing eight bytes at a time (a
// block of 300,000 bytes is checked on every poll while measuring).
bool TextChecksumOk(const uint8_t* frame, std::size_t n, DecodeLevel level = BestDecodeLevel());
bool FrameChecksumOk(const uint8_t* frame, std::size_t n, DecodeLevel level = BestDecodeLevel());

}  // namespace lmr::link
