// Decoding of the polling's replies: status block, stop and trigger reports,
// data-block addresses.
#include "link/MonitorReplies.h"

#include <array>

#include "link/Framing.h"
#include "platform/HexDigits.h"
#include "settings/MeasurementSettings.h"

namespace lmr::link {

namespace {

// Digits of a reply whose checksum was found good; a character that is not a
// digit counts as 0.
uint32_t Hex(const uint8_t* p, int digits) {
  return *platform::ReadHex(p, static_cast<std::size_t>(digits),
                            {platform::HexLetters::kAnyCase, platform::BadHexDigit::kZero});
}

// "1" is off (2), "2" on (1), anything else no reading.
int32_t LineCode(uint8_t c) {
  return c == '1' ? capture::kLineOff : c == '2' ? capture::kLineOn : capture::kLineUnknown;
}

// The status block's line order: SD, RD, CI, CD, DR, CS, ER, RS, EXT1..EXT4.
constexpr std::array<int, 12> kStatusLineOrder{
    capture::kLineStateSd,   capture::kLineStateRd,   capture::kLineStateCi,
    capture::kLineStateCd,   capture::kLineStateDr,   capture::kLineStateCs,
    capture::kLineStateEr,   capture::kLineStateRs,   capture::kLineStateExt1,
    capture::kLineStateExt2, capture::kLineStateExt3, capture::kLineStateExt4};

// The text reply must be exactly 176 bytes long; the last field read below, eight 4-digit trigger
// counts from offset 138, ends at 170.
constexpr uint32_t kTextStatusLength = 172 + 4;
// The framed reply must be exactly 132 bytes long; its last field, the voltage pairs from offset
// 98, ends at 130.
constexpr uint32_t kFramedStatusLength = 132;

}  // namespace

// Text replies carry the values as hexadecimal digit text and framed replies carry them as
// big-endian binary. Only the framed form carries EXT1..EXT4 and the voltage limits. Each length
// or checksum test comes before the first write, so a rejected reply leaves `device`, `lines` and
// `idle` as they were.
bool DecodeStatusBlock(bool textDialect, const uint8_t* r, uint32_t n, capture::CDevice& device,
                       capture::LineState& lines, uint32_t& idle) {
  auto& timers = device.timer.entries;
  auto& counters = device.counter.entries;
  auto& etc = device.etc;
  if (textDialect) {
    if (n != kTextStatusLength || !VerifyTextChecksum(r, n)) return false;
    // Only the first eight lines (SD..RS) come from offset 2; EXT1..EXT4 keep their previous
    // readings.
    for (int i = 0; i < 8; ++i) lines[kStatusLineOrder[i]] = LineCode(r[2 + i]);
    idle = Hex(r + 10, 8);
    for (int i = 0; i < 4; ++i)
      timers[i].currentValue = static_cast<int32_t>(Hex(r + 18 + 8 * i, 8));
    for (int i = 0; i < 4; ++i)
      counters[i].currentValue = static_cast<int32_t>(Hex(r + 50 + 8 * i, 8));
    // The pointer order matches the reply's seven 8-digit fields at 82..137.
    int32_t* counts[] = {&etc.received1, &etc.received2, &etc.peCount, &etc.feCount,
                         &etc.pfCount,   &etc.brCount,   &etc.oeCount};
    for (int i = 0; i < 7; ++i) *counts[i] = static_cast<int32_t>(Hex(r + 82 + 8 * i, 8));
    for (int i = 0; i < 8; ++i)
      etc.triggerCounts[i] = static_cast<uint16_t>(Hex(r + 138 + 4 * i, 4));
    return true;
  }
  // The big-endian length field at offset 2 must repeat the frame's own length before the checksum
  // is trusted.
  if (n != kFramedStatusLength || ReadBe32(r + 2) != n || !VerifyFrameChecksum(r, n)) return false;
  for (int i = 0; i < 12; ++i) lines[kStatusLineOrder[i]] = LineCode(r[6 + i]);
  idle = ReadBe32(r + 18);
  for (int i = 0; i < 4; ++i)
    timers[i].currentValue = static_cast<int32_t>(ReadBe32(r + 22 + 4 * i));
  for (int i = 0; i < 4; ++i)
    counters[i].currentValue = static_cast<int32_t>(ReadBe32(r + 38 + 4 * i));
  int32_t* counts[] = {&etc.received1, &etc.received2, &etc.peCount, &etc.feCount,
                       &etc.pfCount,   &etc.brCount,   &etc.oeCount};
  for (int i = 0; i < 7; ++i) *counts[i] = static_cast<int32_t>(ReadBe32(r + 54 + 4 * i));
  // Trigger counts are 16-bit here, at 82..97, against 4 digits each in the text form.
  for (int i = 0; i < 8; ++i) etc.triggerCounts[i] = ReadBe16(r + 82 + 2 * i);
  for (int i = 0; i < 8; ++i) {
    // Each entry takes 4 bytes, minimum then maximum, from 98; the int16_t cast makes them signed,
    // so 0xFFFF becomes -1.
    device.voltage.entries[i].minimum = static_cast<int16_t>(ReadBe16(r + 98 + 4 * i));
    device.voltage.entries[i].maximum = static_cast<int16_t>(ReadBe16(r + 100 + 4 * i));
  }
  return true;
}

int DecodeStopReport(const uint8_t* r, uint32_t n) {
  // Shorter than 11 bytes or a bad checksum gives -1; the two digits at offsets 3..4 are the
  // result.
  if (n < 5 + 6 || !VerifyTextChecksum(r, n)) return -1;
  return static_cast<int>(Hex(r + 3, 2));
}

bool DecodeTriggerReport(const uint8_t* r, uint32_t n, TriggerReport& out) {
  // At least 27 bytes: trigger number at 3..4, start at 5..12 and end at 13..20, all as
  // hexadecimal text.
  if (n < 21 + 6 || !VerifyTextChecksum(r, n)) return false;
  out.trigger = static_cast<int>(Hex(r + 3, 2));
  out.start = Hex(r + 5, 8);
  out.end = Hex(r + 13, 8);
  return true;
}

// Other models hold the address as 4 binary bytes at offset 6; the QM-10A holds it as 8 hex digits
// at 6..13, which the 14-byte minimum covers.
bool DataBlockAddress(int32_t model, const uint8_t* frame, uint32_t n, uint32_t& address) {
  if (n < 14) return false;
  if (model != settings::kModel10A) {
    address = ReadBe32(frame + 6);
    return true;
  }
  // Unlike Hex above, no kZero option is given here, so a bad digit yields no value and the
  // function returns false.
  const auto digits = platform::ReadHex(frame + 6, 8);
  if (!digits) return false;
  address = *digits;
  return true;
}

}  // namespace lmr::link
