// Data blocks the instrument sends, of both dialects (plain and MODBUS),
// decoded from arbitrary bytes at every level of the decoder's loops; the
// decoder may not read or write outside its buffers, and each vector level
// must give what the scalar loops give. Stored files, update files, screen
// lines and status blocks have targets of their own.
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
  decoder.marks.dir[0].history = {5, 4, 3, 2};
  info.wideRecords = selector & 0x10;
  info.settings.protocol = (selector & 0x20) ? settings::kModbus : settings::kAsync;
  info.settings.modbusOptions = (selector >> 6) & 3;
  const int32_t model = (selector & 0x08) ? settings::kModel10A : settings::kModel22A;
  Outcome o{link::DecodeDataBlock(model, info, false, p, n, decoder), info.first, info.last,
            info.wrapped, {}, decoder.marks};
  const capture::CaptureRecord* ring = info.ring.Records();
  if (info.last >= 0) o.records.assign(ring, ring + info.last + 1);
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
