// Draws the logic-analyzer view of a capture's sample block through the
// data view's Surface: the labels, the time axis, the traces with the bytes
// and errors the instrument decoded, the trigger, the markers and their
// readouts.
#pragma once

#include <cstdint>
#include <string>

#include "capture/CaptureStore.h"
#include "logic/LogicViewModel.h"
#include "view/Surface.h"

namespace lmr::logic {

inline constexpr view::Rgb kBackground{0xF0, 0xF0, 0xF0};
inline constexpr view::Rgb kSdColor{0x00, 0xFF, 0x00};
inline constexpr view::Rgb kRdColor{0x00, 0xFF, 0xFF};
inline constexpr view::Rgb kLineColor{0xC0, 0xC0, 0xC0};
inline constexpr view::Rgb kGridColor{0x40, 0x40, 0x40};
inline constexpr view::Rgb kTriggerColor{0xFF, 0x00, 0xFF};
inline constexpr view::Rgb kM1Color{0, 208, 0};
inline constexpr view::Rgb kM2Color{208, 208, 0};
inline constexpr int kTextHeight = 14;

// What a marker's box shows for a line: "１" high, "０" low, "↑" where the
// line rose at that sample, "↓" where it fell (sample 0 shows its level).
std::string MarkerLevelText(const capture::CLogiAna& block, int sample, int slot);

// The view `width` × `height` pixels. `block` is null for a capture without
// samples (empty traces). `hex` shows decoded bytes in hexadecimal.
void PaintLogicView(view::Surface& surface, const LogicViewModel& model,
                    const capture::CaptureInfo& info, const capture::CLogiAna* block,
                    uint32_t displayLines, bool hex, int width, int height);

}  // namespace lmr::logic
