// The instrument's side of data transfer: encoding of "BD" data blocks and of
// the wire items a capture memory holds, in both dialects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lmr::sim {

// The four terminator bytes that end every text reply.
inline const std::string kTerminator{"\xFF\x00\xFF\x00", 4};

// Appends the two-digit text checksum (sum of every byte so far) and the terminator.
void AppendTextChecksum(std::string& reply);
// Appends the 16-bit complement checksum of every byte so far (framed replies).
void AppendFrameChecksum(std::string& reply);
// Writes the big-endian total length of a framed reply at `offset`.
void PutLength(std::string& reply, std::size_t offset);

// A text-dialect "BD" block: item bytes of 2-byte units, first item at `address`.
std::string TextDataBlock(uint32_t address, const std::vector<uint8_t>& items);
// A framed-dialect "BD" block.
std::string FramedDataBlock(uint32_t address, const std::vector<uint8_t>& items);

}  // namespace lmr::sim
