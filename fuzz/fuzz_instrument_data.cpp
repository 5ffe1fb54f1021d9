// Data blocks the instrument sends, of both dialects (plain and MODBUS),
// decoded from arbitrary bytes at every level of the decoder's loops; the
// decoder may not read or write outside its buffers, and each vector level
// must give what the scalar loops give. Stored files, update files, screen
// lines and status blocks have targets of their own.
//
// The first byte chooses the capture the block lands in: bit 3 the QM-10A's
// text dialect, bit 4 4-byte items, bit 5 MODBUS, bits 6-7 the MODBUS options
// (1 RTU, 2 ASCII); bit 0 a frame of each direction is already remembered for
// the view (marks then go the batched way), bit 1 the ring has wrapped (the
// records after the last are the capture's oldest and must stay as they are),
// bit 2 the capture holds records before the block and the mark histories
// name four of them in each direction.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "link/DataBlock.h"

using namespace lmr;

namespace {

// What one decode left: its answer, the ring's control fields and records.
struct Outcome {
  bool ok;
  int32_t first, last;
  bool wrapped;
  std::vector<capture::CaptureRecord> records;
  link::ModbusMarks marks;
};

Outcome DecodeAt(link::DecodeLevel level, uint8_t selector, const uint8_t* p, size_t n) {
  static capture::CaptureInfo info;
  capture::Clear(info);
  link::BlockDecoder decoder;
  decoder.level = level;
  const bool remembered = selector & 0x01, wrapped = selector & 0x02, before = selector & 0x04;
  info.wideRecords = selector & 0x10;
  info.settings.protocol = (selector & 0x20) ? settings::kModbus : settings::kAsync;
  info.settings.modbusOptions = (selector >> 6) & 3;
  const int32_t model = (selector & 0x08) ? settings::kModel10A : settings::kModel22A;
  // Every level starts from the same records: SD, RD and other kinds in turn,
  // up to past the most the block can add and the group loops' slack.
  const int32_t start = wrapped ? 1000 : before ? 20 : -1;
  capture::CaptureRecord* ring = info.ring.Records();
  const size_t filled = static_cast<size_t>(start + 1) + n + 64;
  for (size_t i = 0; i < filled; ++i)
    ring[i] = {static_cast<uint32_t>((i % 3 + 1) << 28 | i), static_cast<uint32_t>(i)};
  info.last = start;
  info.wrapped = wrapped;
  if (wrapped) info.first = start + 1;
  for (size_t d = 0; d < 2; ++d) {
    link::ModbusDirectionMarks& m = decoder.marks.dir[d];
    m.history = {static_cast<int32_t>(11 - d), static_cast<int32_t>(8 - d),
                 static_cast<int32_t>(5 - d), static_cast<int32_t>(2 - d)};
    if (before || wrapped) m.known = 4;
    if (remembered) {
      m.state = 1;
      m.remembered = {static_cast<int32_t>(2 - d), static_cast<int32_t>(5 - d)};
    }
  }
  Outcome o{link::DecodeDataBlock(model, info, false, p, n, decoder),
            info.first,
            info.last,
            info.wrapped,
            {},
            decoder.marks};
  // The capture's records; in a wrapped ring also the oldest ones after the
  // last, which no level may change.
  if (info.wrapped)
    o.records.assign(ring, ring + std::max(filled, static_cast<size_t>(info.last) + 1));
  else if (info.last >= 0)
    o.records.assign(ring, ring + info.last + 1);
  return o;
}

bool Same(const Outcome& a, const Outcome& b) {
  if (a.ok != b.ok || a.first != b.first || a.last != b.last || a.wrapped != b.wrapped ||
      a.records.size() != b.records.size())
    return false;
  for (size_t i = 0; i < a.records.size(); ++i)
    if (a.records[i].code != b.records[i].code || a.records[i].address != b.records[i].address)
      return false;
  for (int d = 0; d < 2; ++d)
    if (a.marks.dir[d].history != b.marks.dir[d].history ||
        a.marks.dir[d].known != b.marks.dir[d].known ||
        a.marks.dir[d].state != b.marks.dir[d].state ||
        a.marks.dir[d].remembered != b.marks.dir[d].remembered)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Outcome scalar = DecodeAt(link::DecodeLevel::kScalar, data[0], data + 1, size - 1);
  for (const auto level :
       {link::DecodeLevel::kSse2, link::DecodeLevel::kAvx2, link::DecodeLevel::kAvx512})
    if (!Same(DecodeAt(level, data[0], data + 1, size - 1), scalar)) std::abort();
  return 0;
}
