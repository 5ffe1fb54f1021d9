// The analyzer's message framing: how a command goes on the wire, how a reply
// is cut out of the receive ring, how a complete reply is recognised and
// turned into a reply code, and the checksums that guard data-bearing replies.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "link/RxRing.h"

namespace lmr::link {

// The code of a recognised reply.
enum ReplyCode : int32_t {
  kReplyAck = 0,
  kReplyNak = 1,
  kReplyPgr = 10,
  kReplyPsr = 11,
  kReplyPss = 12,
  kReplyPtr = 13,
  kReplyPlr = 14,
  kReplySrf = 15,
  kReplySrg = 16,
  kReplySre = 17,
  kReplyBd = 20,
  kReplyBl = 21,
  kReplyBo = 22,
  kReplyBc = 23,
  kReplySwc = 24,
  kReplyDd = 30,
  kReplyDe = 31,
  kReplyFd = 32,
  kReplyFe = 33,
  kReplyBe = 40,
  kReplyBf = 41,
  kReplyPending = 50,
  kReplyUnusable = 51,
  kReplyTimeout = 52,
};

inline constexpr std::array<uint8_t, 4> kTerminator{0xFF, 0x00, 0xFF, 0x00};
// The largest reply the instrument sends.
inline constexpr uint32_t kReplyBufferSize = 300000;
// The reply time-out of almost every command, in ms.
inline constexpr uint32_t kDefaultReplyTimeoutMs = 2000;

enum class Dialect { Text, Framed };

// Appends the two-digit checksum (sum of the body bytes modulo 256, upper
// case) and the terminator behind the `n` body bytes; returns n + 6.
size_t FinishCommand(uint8_t* buffer, size_t n);
// The same for a body held as text: body, checksum, terminator.
std::string ChecksummedCommand(std::string_view body);
// The body directly followed by the terminator.
std::string PlainCommand(std::string_view body);

// The terminator at the end of the first `position` bytes, with at least
// `minimum` bytes in the buffer.
bool EndsWithTerminator(const uint8_t* buffer, uint32_t position, uint32_t minimum = 4);

// Results of the pulls.
inline constexpr int kPullRingEmpty = 0;
inline constexpr int kPullStopped = 1;  // terminator seen or ring drained
inline constexpr int kPullBufferFull = 2;
inline constexpr int kPullFrameComplete = 3;

// State of the length-prefixed frame being assembled (framed dialect).
struct FrameHeader {
  bool lengthKnown = false;
  uint32_t expectedLength = 0;
};

// Moves bytes from `ring` into `buffer` at `position`; `moved` receives the
// count. Text dialect.
int PullTextReply(RxRing& ring, uint8_t* buffer, uint32_t position, uint32_t& moved);
// The same with recognition of length-prefixed replies.
int PullFramedReply(RxRing& ring, uint8_t* buffer, uint32_t position, uint32_t& moved,
                    FrameHeader& header);

// Classifies a complete terminated reply by its first bytes.
ReplyCode ClassifyTerminated(const uint8_t* buffer, uint32_t length, Dialect dialect);
// Classifies a complete length-prefixed frame.
ReplyCode ClassifyFrame(const uint8_t* buffer);

// The two checksum characters directly before the terminator match the sum
// of every byte in front of them.
bool VerifyTextChecksum(const uint8_t* buffer, uint32_t length);
// The low 16 bits of the complement of the sum of bytes 0..n-3 equal the
// big-endian number in the last two bytes.
bool VerifyFrameChecksum(const uint8_t* buffer, uint32_t n);
// The 16-bit frame checksum of `n` bytes.
uint16_t FrameChecksum(const uint8_t* buffer, uint32_t n);

// Two hexadecimal digits (either case; anything else counts as 0).
uint8_t ParseHexByte(const char* two);
// Eight upper-case hexadecimal digits, most significant first.
std::string FormatHex32(uint32_t value);
// Two upper-case hexadecimal digits.
std::string FormatHex8(uint8_t value);
// Every byte as two upper-case hexadecimal digits.
std::string HexText(std::span<const uint8_t> bytes);

inline uint32_t ReadBe32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
inline uint16_t ReadBe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace lmr::link
