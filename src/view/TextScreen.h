// The screen the data view would show for a capture, as text rows of glyphs:
// for looking at a capture without a display and for golden tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/CaptureStore.h"
#include "view/Renderer.h"

namespace lmr::view {

struct TextScreenOptions {
  ViewOptions view;
  int width = 800;
  int height = 600;
  int64_t topRow = 0;
};

struct TextScreen {
  std::vector<std::string> lines;
  bool topRowExists = true;  // false: `topRow` lies beyond the capture's rows
  int64_t totalRows = 0;
};

// Lays the capture out as the view does, scrolls to `topRow` and draws one
// screen; SYNC captures give no lines.
TextScreen RenderTextScreen(capture::CaptureInfo& info, const TextScreenOptions& options);

}  // namespace lmr::view
