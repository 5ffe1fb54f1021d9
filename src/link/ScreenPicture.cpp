// Pixel lines of the instrument's screen to colour values.
#include "link/ScreenPicture.h"

#include "platform/HexDigits.h"

namespace lmr::link {

namespace {
// A byte whose bit 7 is set also gets its low four bits set.
uint32_t Widen(uint32_t b) { return (b & 0x80) ? (b | 0x0F) : b; }

// Two characters of a pixel group (upper-case digits, as the instrument sends
// them); a byte whose first digit is not a hexadecimal digit is 255, a bad
// second digit counts as 0.
uint32_t GroupByte(char first, char second) {
  using platform::HexLetters;
  if (platform::HexDigitValue(first, HexLetters::kUpperCase) < 0) return 255;
  const char group[] = {first, second};
  return *platform::ReadHex(group, 2, {HexLetters::kUpperCase, platform::BadHexDigit::kZero});
}
}  // namespace

uint32_t PixelColour(uint16_t v) {
  uint32_t red = Widen(((v >> 11) & 0xFu) << 4);
  uint32_t green = Widen(((v >> 9) & 0x3u) << 6 | ((v >> 5) & 0x7u) << 3);
  uint32_t blue = Widen((v & 0x1Fu) << 3);
  return red | green << 8 | blue << 16;
}

void AppendPixelLine(std::string_view line, ScreenPicture& picture) {
  std::size_t end = line.find('\n');
  if (end == std::string_view::npos) end = line.size();
  for (std::size_t i = 2; i + 4 <= end && !picture.Complete(); i += 4) {
    uint32_t v = GroupByte(line[i], line[i + 1]) << 8 | GroupByte(line[i + 2], line[i + 3]);
    picture.values[picture.count++] = PixelColour(static_cast<uint16_t>(v));
  }
}

}  // namespace lmr::link
