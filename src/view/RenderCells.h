// The cell codes and colours the row renderer's files share: two-digit and
// marked-digit cells, the idle item's cells, and the colour pairs of each
// kind of cell.
#pragma once

#include <cstdint>

#include "capture/ByteTables.h"
#include "capture/TimeFields.h"
#include "view/Surface.h"

namespace lmr::view {

// Two-digit cells cannot show 100 or more: such values show the overflow
// glyph instead of the digits of the value modulo 256.
inline constexpr uint16_t kNumberOverflow = 0x8FE4;
inline uint16_t Number(uint32_t v) {
  return v < 100 ? capture::CellCode(capture::kCellNumber, static_cast<uint8_t>(v))
                 : kNumberOverflow;
}
// A style-3 digit cell; `value` carries the digit's mark in its high nibble.
inline uint16_t Digit(uint32_t value) {
  return (value & 0xF) < 10 && value < 0x80
             ? capture::CellCode(capture::kCellIdleDigits, static_cast<uint8_t>(value))
             : kNumberOverflow;
}
inline uint16_t Digit(capture::DigitMark mark, uint32_t digit) { return Digit(mark + digit); }

// Idle cell t (0..2) of the six characters "12.345": two digits as one
// number, or a digit with the point beside it.
inline uint16_t IdleCell(const capture::IdleDigits& d, int t) {
  const int first = d.PlaceAt(2 * t), second = d.PlaceAt(2 * t + 1);
  if (first < 0) return Digit(capture::kPointBefore, d.Place(second));
  if (second < 0) return Digit(capture::kPointAfter, d.Place(first));
  return Number(d.Places(first, second));
}

// The text and background colours of a cell.
struct Colors {
  Rgb text;
  Rgb back;
};
inline constexpr Colors kSdColors{colors::kBlack, colors::kSdBack};
inline constexpr Colors kRdColors{colors::kBlack, colors::kRdBack};
inline constexpr Colors kErrorColors{colors::kBlack, colors::kErrorBack};
inline constexpr Colors kIdleColors{colors::kBlack, colors::kIdleBack};
inline constexpr Colors kStampColors{colors::kBlack, colors::kStampBack};
inline constexpr Colors kGreyColors{colors::kGreyText, colors::kGreyBack};
inline constexpr Colors kModbusMarkColors{colors::kBlack, colors::kModbusMarkBack};
inline constexpr Colors kHighlightColors{colors::kHighlightText, colors::kHighlightBack};

inline Colors Pick(Colors normal, bool highlighted) {
  return highlighted ? kHighlightColors : normal;
}

}  // namespace lmr::view
