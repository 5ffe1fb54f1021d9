// Encoding of the instrument's data blocks.
#include "SimDataBlock.h"

#include <fmt/format.h>

namespace lmr::sim {

// The checksum is the low byte of the sum of all bytes so far. "AB" sums to 0x41+0x42=0x83 and
// gets "83". The terminator is not included.
void AppendTextChecksum(std::string& reply) {
  uint32_t sum = 0;
  for (unsigned char c : reply) sum += c;
  reply += fmt::format("{:02X}", sum & 0xFF);
  reply += kTerminator;
}

void AppendFrameChecksum(std::string& reply) {
  uint32_t sum = 0;
  for (unsigned char c : reply) sum += c;
  // The complement of the 16-bit sum, written high byte first. A sum of 0x0183 gives 0xFE7C, sent
  // as FE 7C.
  uint32_t v = ~sum & 0xFFFF;
  reply += static_cast<char>(v >> 8);
  reply += static_cast<char>(v & 0xFF);
}

void PutLength(std::string& reply, std::size_t offset) {
  uint32_t n = static_cast<uint32_t>(reply.size());
  for (int i = 0; i < 4; ++i) reply[offset + i] = static_cast<char>(n >> (24 - 8 * i));
}

std::string TextDataBlock(uint32_t address, const std::vector<uint8_t>& items) {
  // The item count is items.size()/2, so 6 item bytes give "0003".
  std::string r = fmt::format("BD{:04X}{:08X}", items.size() / 2, address);
  r.append(items.begin(), items.end());
  AppendTextChecksum(r);
  return r;
}

std::string FramedDataBlock(uint32_t address, const std::vector<uint8_t>& items) {
  std::string r = "BD";
  r.append(4, '\0');
  for (int i = 0; i < 4; ++i) r += static_cast<char>(address >> (24 - 8 * i));
  r.append(items.begin(), items.end());
  // Two placeholder bytes make the stored length include the checksum. They are removed before the
  // checksum so it covers only the real bytes. With 4 item bytes the length is 2+4+4+4+2 = 16.
  r.append(2, '\0');
  PutLength(r, 2);
  r.resize(r.size() - 2);
  AppendFrameChecksum(r);
  return r;
}

}  // namespace lmr::sim
