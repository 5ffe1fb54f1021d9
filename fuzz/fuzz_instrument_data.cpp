// Data blocks the instrument sends, of both dialects (plain and MODBUS),
// decoded from arbitrary bytes; the decoder may not read or write outside its
// buffers. Stored files, update files, screen lines and status blocks have
// targets of their own.
#include <cstddef>
#include <cstdint>

#include "link/DataBlock.h"

using namespace lmr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static capture::CaptureInfo info;
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const uint8_t* p = data + 1;
  const size_t n = size - 1;
  link::BlockDecoder decoder;
  decoder.marks.dir[0].history = {5, 4, 3, 2};
  info.wideRecords = selector & 0x10;
  info.settings.protocol = (selector & 0x20) ? settings::kModbus : settings::kAsync;
  info.settings.modbusOptions = (selector >> 6) & 3;
  const int32_t model = (selector & 0x08) ? settings::kModel10A : settings::kModel22A;
  link::DecodeDataBlock(model, info, false, p, n, decoder);
  return 0;
}
