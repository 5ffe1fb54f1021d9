// The instrument's screen as the program receives it: 16-bit pixel values sent
// as hexadecimal text lines, turned into colour values row by row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace lmr::link {

inline constexpr int kScreenWidth = 480;
inline constexpr int kScreenHeight = 272;
// The picture buffer holds a few values more than the screen has pixels.
inline constexpr std::size_t kScreenBufferValues = 130571;

// A 16-bit pixel to a colour value: red in the low byte, then green, then blue.
uint32_t PixelColour(uint16_t v);

struct ScreenPicture {
  std::unique_ptr<uint32_t[]> values{new uint32_t[kScreenBufferValues]()};
  std::size_t count = 0;
  bool Complete() const { return count >= kScreenBufferValues; }
  uint32_t At(int x, int y) const { return values[static_cast<std::size_t>(y * kScreenWidth + x)]; }
};

// Converts the pixel groups of one "CP" line (from character 2 up to the line
// feed) into the picture; a group cut short by the line's end is ignored.
void AppendPixelLine(std::string_view line, ScreenPicture& picture);

}  // namespace lmr::link
