// Command endings, reply assembly from the receive ring, reply classification
// and the two reply checksums.
#include "link/Framing.h"

#include <cstring>

#include "platform/HexDigits.h"

namespace lmr::link {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool StartsWith(const uint8_t* buffer, uint32_t length, std::string_view prefix) {
  return length >= prefix.size() && std::memcmp(buffer, prefix.data(), prefix.size()) == 0;
}

// After one more byte at `position` (count in the buffer): the common tests of
// both pulls. Returns -1 to go on.
int AfterByte(const RxRing& ring, const uint8_t* buffer, uint32_t position) {
  // `position` already counts the new byte, so the full buffer is reported once it holds
  // kReplyBufferSize bytes, before any terminator test.
  if (position >= kReplyBufferSize) return kPullBufferFull;
  // The terminator only counts behind at least one byte of reply.
  if (EndsWithTerminator(buffer, position, 5)) return kPullStopped;
  // A drained ring also stops the pull, even without a terminator. The caller resumes later at
  // position + moved.
  if (ring.Empty()) return kPullStopped;
  return -1;
}

}  // namespace

// The buffer must have room for n + 6 bytes. Only the low eight bits of the sum are printed. For
// example, body "AB" gives 0x41 + 0x42 = 0x83, so the result is "AB83" plus the terminator, and
// the function returns 8.
size_t FinishCommand(uint8_t* buffer, size_t n) {
  unsigned sum = 0;
  for (size_t i = 0; i < n; ++i) sum += buffer[i];
  buffer[n] = static_cast<uint8_t>(kHexDigits[(sum >> 4) & 0xF]);
  buffer[n + 1] = static_cast<uint8_t>(kHexDigits[sum & 0xF]);
  std::memcpy(buffer + n + 2, kTerminator.data(), kTerminator.size());
  return n + 6;
}

std::string ChecksummedCommand(std::string_view body) {
  std::string out(body.size() + 6, '\0');
  std::memcpy(out.data(), body.data(), body.size());
  FinishCommand(reinterpret_cast<uint8_t*>(out.data()), body.size());
  return out;
}

std::string PlainCommand(std::string_view body) {
  std::string out(body);
  out.append(reinterpret_cast<const char*>(kTerminator.data()), kTerminator.size());
  return out;
}

bool EndsWithTerminator(const uint8_t* buffer, uint32_t position, uint32_t minimum) {
  // Requiring at least 4 bytes keeps the comparison from reading in front of the buffer, whatever
  // `minimum` is.
  return position >= minimum && position >= 4 &&
         std::memcmp(buffer + position - 4, kTerminator.data(), 4) == 0;
}

int PullTextReply(RxRing& ring, uint8_t* buffer, uint32_t position, uint32_t& moved) {
  moved = 0;
  // An empty ring before any byte is moved is reported apart from kPullStopped, so the caller can
  // tell "nothing arrived" from "something arrived".
  if (ring.Empty()) return kPullRingEmpty;
  if (position >= kReplyBufferSize) return kPullBufferFull;
  uint8_t byte = 0;
  while (ring.Pop(byte)) {
    buffer[position + moved] = byte;
    ++moved;
    if (int r = AfterByte(ring, buffer, position + moved); r >= 0) return r;
  }
  return kPullStopped;
}

int PullFramedReply(RxRing& ring, uint8_t* buffer, uint32_t position, uint32_t& moved,
                    FrameHeader& header) {
  moved = 0;
  if (ring.Empty()) return kPullRingEmpty;
  if (position >= kReplyBufferSize) return kPullBufferFull;
  uint8_t byte = 0;
  while (ring.Pop(byte)) {
    buffer[position + moved] = byte;
    ++moved;
    const uint32_t pos = position + moved;
    // A frame header is two letters followed by a four-byte big-endian total length, or three
    // letters ("SRE") followed by the length at byte 3. It is tested only at exactly 6 or 7 bytes,
    // and `header` keeps the result across pulls.
    if (pos == 6 && (StartsWith(buffer, pos, "BD") || StartsWith(buffer, pos, "BE") ||
                     StartsWith(buffer, pos, "BL") || StartsWith(buffer, pos, "FG"))) {
      header.expectedLength = ReadBe32(buffer + 2);
      header.lengthKnown = true;
    } else if (pos == 7 && StartsWith(buffer, pos, "SRE")) {
      header.expectedLength = ReadBe32(buffer + 3);
      header.lengthKnown = true;
    }
    // Completion is tested before the common tests. The last byte of a frame therefore gives
    // kPullFrameComplete even when it also drains the ring.
    if (header.lengthKnown && pos >= header.expectedLength) return kPullFrameComplete;
    if (int r = AfterByte(ring, buffer, pos); r >= 0) return r;
  }
  return kPullStopped;
}

ReplyCode ClassifyTerminated(const uint8_t* buffer, uint32_t length, Dialect dialect) {
  // Bytes past `length` read as '\0', so a short reply falls through to kReplyUnusable without
  // reading beyond it.
  auto at = [&](uint32_t i) -> char {
    return i < length ? static_cast<char>(buffer[i]) : '\0';
  };
  const bool text = dialect == Dialect::Text;
  const char c1 = at(1);
  const char c2 = at(2);
  switch (at(0)) {
    case 'A':
      return c1 == 'C' && c2 == 'K' ? kReplyAck : kReplyUnusable;
    case 'N':
      return c1 == 'A' && c2 == 'K' ? kReplyNak : kReplyUnusable;
    case 'B':
      if (c1 == 'D' && text) return kReplyBd;
      if (c1 == 'L' && text) return kReplyBl;
      if (c1 == 'O') return kReplyBo;
      if (c1 == 'C') return kReplyBc;
      if (c1 == 'F' && !text) return kReplyBf;
      return kReplyUnusable;
    case 'P':
      if (c1 == 'G' && c2 == 'R') return kReplyPgr;
      if (c1 == 'S' && c2 == 'R') return kReplyPsr;
      if (c1 == 'S' && c2 == 'S') return kReplyPss;
      if (c1 == 'T' && c2 == 'R') return kReplyPtr;
      if (c1 == 'L' && c2 == 'R') return kReplyPlr;
      return kReplyUnusable;
    case 'S':
      if (c1 == 'R' && c2 == 'F') return kReplySrf;
      if (c1 == 'R' && c2 == 'G') return kReplySrg;
      if (c1 == 'R' && c2 == 'E' && text) return kReplySre;
      if (c1 == 'W' && c2 == 'C') return kReplySwc;
      // The instrument's other "SW" replies are not for the program: the
      // reply is left as incomplete and the command ends by its time-out.
      if (c1 == 'W') return kReplyPending;
      return kReplyUnusable;
    case 'D':
      if (c1 == 'D') return kReplyDd;
      if (c1 == 'E') return kReplyDe;
      return kReplyUnusable;
    case 'F':
      if (c1 == 'D') return kReplyFd;
      if (c1 == 'E') return kReplyFe;
      return kReplyUnusable;
    default:
      return kReplyUnusable;
  }
}

ReplyCode ClassifyFrame(const uint8_t* buffer) {
  if (buffer[0] == 'B' && buffer[1] == 'D') return kReplyBd;
  if (buffer[0] == 'B' && buffer[1] == 'E') return kReplyBe;
  if (buffer[0] == 'B' && buffer[1] == 'L') return kReplyBl;
  if (buffer[0] == 'F' && buffer[1] == 'G') return kReplyFd;
  if (buffer[0] == 'S' && buffer[1] == 'R' && buffer[2] == 'E') return kReplySre;
  // An unrecognised frame starting with B, F or S is unusable. Any other first byte leaves the
  // reply pending.
  if (buffer[0] == 'B' || buffer[0] == 'F' || buffer[0] == 'S') return kReplyUnusable;
  return kReplyPending;
}

bool VerifyTextChecksum(const uint8_t* buffer, uint32_t length) {
  unsigned sum = 0;
  const uint32_t limit = length < kReplyBufferSize - 1 ? length : kReplyBufferSize - 1;
  // The loop searches for the first terminator whose start is at i + 2, summing the bytes before i
  // as it goes. For "AB83" plus the terminator, it is found at i = 2 with sum 0x83, which matches
  // "83". Only upper-case digits match, and a buffer without a terminator fails.
  for (uint32_t i = 0; i + 6 <= limit; ++i) {
    if (std::memcmp(buffer + i + 2, kTerminator.data(), 4) == 0) {
      return buffer[i] == static_cast<uint8_t>(kHexDigits[(sum >> 4) & 0xF]) &&
             buffer[i + 1] == static_cast<uint8_t>(kHexDigits[sum & 0xF]);
    }
    sum += buffer[i];
  }
  return false;
}

uint16_t FrameChecksum(const uint8_t* buffer, uint32_t n) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) sum += buffer[i];
  // For example, a sum of 0x0183 gives ~sum & 0xFFFF = 0xFE7C.
  return static_cast<uint16_t>(~sum & 0xFFFFu);
}

bool VerifyFrameChecksum(const uint8_t* buffer, uint32_t n) {
  if (n < 2) return false;
  return FrameChecksum(buffer, n - 2) == ReadBe16(buffer + n - 2);
}

uint8_t ParseHexByte(const char* two) {
  // These options make every pair a byte. For example, "a1" gives 0xA1.
  return *platform::ReadHexByte(two,
                                {platform::HexLetters::kAnyCase, platform::BadHexDigit::kZero});
}

std::string FormatHex32(uint32_t value) {
  std::string out(8, '0');
  // The digits are filled from the right, so 0x1234 becomes "00001234".
  for (int i = 7; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = kHexDigits[value & 0xF];
  return out;
}

std::string FormatHex8(uint8_t value) {
  return {kHexDigits[value >> 4], kHexDigits[value & 0xF]};
}

std::string HexText(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 0xF]);
  }
  return out;
}

}  // namespace lmr::link
