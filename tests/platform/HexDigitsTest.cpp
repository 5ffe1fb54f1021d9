// The hexadecimal-digit reader under each rule its callers read with.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/HexDigits.h"

namespace lmr::platform {
namespace {

TEST(HexDigits, DigitValueOfEveryByte) {
  for (int c = 0; c < 256; ++c) {
    int any = -1, upper = -1;
    if (c >= '0' && c <= '9') any = upper = c - '0';
    if (c >= 'A' && c <= 'F') any = upper = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') any = c - 'a' + 10;
    EXPECT_EQ(HexDigitValue(c), any) << c;
    EXPECT_EQ(HexDigitValue(c, HexLetters::kUpperCase), upper) << c;
  }
  // A char above 0x7F is negative where char is signed: still not a digit.
  EXPECT_EQ(HexDigitValue(static_cast<char>(0xC1)), -1);
}

// The rules the program's callers read with.
constexpr HexRule kStrict{};  // data-block headers, command replies, typed cells, firmware lines
constexpr HexRule kChecked{HexLetters::kAnyCase, BadHexDigit::kZero};  // checksummed text replies
constexpr HexRule kUpperStrict{HexLetters::kUpperCase, BadHexDigit::kReject};  // the simulator
constexpr HexRule kUpperZero{HexLetters::kUpperCase, BadHexDigit::kZero};      // screen pixels
constexpr HexRule kPrefixed{.prefix = true};  // the command line's numbers

TEST(HexDigits, ParseUnderEachCallersRule) {
  struct Case {
    const char* what;
    std::string text;
    HexRule rule;
    std::optional<uint32_t> value;
  };
  const Case cases[] = {
      {"strict: either case", "aB", kStrict, 0xAB},
      {"strict: eight digits", "DEADbeef", kStrict, 0xDEADBEEF},
      {"strict: one digit", "7", kStrict, 7},
      {"strict: bad second digit", "4G", kStrict, std::nullopt},
      {"strict: bad first digit", "G4", kStrict, std::nullopt},
      {"strict: space is not a digit", " 4", kStrict, std::nullopt},
      {"strict: sign is not a digit", "-1", kStrict, std::nullopt},
      {"strict: empty", "", kStrict, std::nullopt},
      {"strict: nine digits", "123456789", kStrict, std::nullopt},
      {"strict: no prefix without the rule", "0x12", kStrict, std::nullopt},
      {"checked: bad second digit is 0", "4G", kChecked, 0x40},
      {"checked: bad first digit is 0", "G4", kChecked, 0x04},
      {"checked: lower case", "ff", kChecked, 0xFF},
      {"checked: all bad", "??", kChecked, 0},
      {"upper: lower case rejected", "ab", kUpperStrict, std::nullopt},
      {"upper: upper case", "0A1F", kUpperStrict, 0x0A1F},
      {"upper, zero: lower case counts 0", "Ab", kUpperZero, 0xA0},
      {"prefix: 0x", "0x00AA5555", kPrefixed, 0x00AA5555},
      {"prefix: 0X, lower case", "0X1f", kPrefixed, 0x1F},
      {"prefix: optional", "100", kPrefixed, 0x100},
      {"prefix: nothing after it", "0x", kPrefixed, std::nullopt},
      {"prefix: eight digits after it", "0x123456789", kPrefixed, std::nullopt},
      {"prefix: bad digit after it", "0xZZ", kPrefixed, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseHex(c.text, c.rule), c.value) << c.what;
}

TEST(HexDigits, ReadsDigitsInPlace) {
  // Unsigned bytes (replies) and chars (texts) read alike, only `count` of them.
  const uint8_t reply[] = {'B', 'D', '0', '0', '1', '2', 'z'};
  EXPECT_EQ(ReadHex(reply + 2, 4), 0x0012u);
  EXPECT_EQ(ReadHex(reply + 2, 5), std::nullopt);
  EXPECT_EQ(ReadHex(reply + 2, 5, kChecked), 0x00120u);
  EXPECT_EQ(ReadHex(reply, 0), 0u);
  EXPECT_EQ(ReadHexByte("7fx"), 0x7F);
  EXPECT_EQ(ReadHexByte("7x"), std::nullopt);
  EXPECT_EQ(ReadHexByte("7x", kChecked), 0x70);
  // A byte above 0x7F is never a digit, whichever way the char is signed.
  const char high[] = {'\xB0', '1'};
  EXPECT_EQ(ReadHexByte(high), std::nullopt);
  EXPECT_EQ(ReadHexByte(high, kChecked), 0x01);
  static_assert(ReadHexByte("A5").value() == 0xA5, "usable in constant expressions");
}

}  // namespace
}  // namespace lmr::platform
