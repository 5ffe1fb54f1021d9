// Screen pixels: the 16-bit-to-colour rule and the assembly of "CP" lines.
#include <gtest/gtest.h>

#include <string>

#include "link/ScreenPicture.h"

namespace lmr::link {
namespace {

TEST(ScreenPictureTest, PixelColourRule) {
  struct Case {
    uint16_t v;
    uint32_t colour;
  } cases[] = {
      {0xFFFF, 0xFFFFFF}, {0x0000, 0x000000},
      {0x7800, 0x0000FF},                      // bits 11-14: red F0, bit 7 set so low nibble filled
      {0x0800, 0x000010},                      // red 10
      {0x0600, 0x00CF00},                      // green bits 9-10 -> C0, filled
      {0x00E0, 0x003800},                      // green bits 5-7 -> 38
      {0x001F, 0xFF0000},                      // blue F8, filled
      {0x0001, 0x080000}, {0x8000, 0x000000},  // bit 15 is not used
  };
  for (const auto& c : cases) EXPECT_EQ(PixelColour(c.v), c.colour) << std::hex << c.v;
}

TEST(ScreenPictureTest, LineGroupsFillThePictureInOrder) {
  ScreenPicture p;
  AppendPixelLine("CPFFFF0000001F\n", p);
  ASSERT_EQ(p.count, 3u);
  EXPECT_EQ(p.values[0], 0xFFFFFFu);
  EXPECT_EQ(p.values[1], 0u);
  EXPECT_EQ(p.values[2], 0xFF0000u);
  // A byte whose first digit is not hexadecimal is 255; a cut group is dropped.
  AppendPixelLine("CPZZ00FF\n", p);
  ASSERT_EQ(p.count, 4u);
  EXPECT_EQ(p.values[3], PixelColour(0xFF00));
}

TEST(ScreenPictureTest, GroupDigitsAreUpperCaseOnly) {
  // A bad first digit makes its byte 255, a bad second digit counts as 0; a
  // lower-case letter is a bad digit.
  struct Case {
    const char* group;
    uint16_t value;
  };
  const Case cases[] = {{"A0B0", 0xA0B0}, {"a0B0", 0xFFB0}, {"AaB0", 0xA0B0},
                        {"A0Bb", 0xA0B0}, {"zzzz", 0xFFFF}, {"9F0G", 0x9F00}};
  for (const Case& c : cases) {
    ScreenPicture p;
    AppendPixelLine(std::string("CP") + c.group + "\n", p);
    ASSERT_EQ(p.count, 1u) << c.group;
    EXPECT_EQ(p.values[0], PixelColour(c.value)) << c.group;
  }
}

TEST(ScreenPictureTest, PictureStopsAtItsBuffer) {
  ScreenPicture p;
  std::string line = "CP";
  for (std::size_t i = 0; i < kScreenBufferValues + 5; ++i) line += "0001";
  AppendPixelLine(line + "\n", p);
  EXPECT_TRUE(p.Complete());
  EXPECT_EQ(p.count, kScreenBufferValues);
}

}  // namespace
}  // namespace lmr::link
