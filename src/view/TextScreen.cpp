// One screen of the data view as text.
#include "view/TextScreen.h"

#include "settings/MeasurementSettings.h"
#include "view/DataView.h"
#include "view/RecordingSurface.h"

namespace lmr::view {

TextScreen RenderTextScreen(capture::CaptureInfo& info, const TextScreenOptions& options) {
  TextScreen out;
  DataView view(info);
  view.LayoutForCapture(options.view, options.width, options.height);
  out.totalRows = view.totalRows();
  // A top row of 0 draws from the capture's start; a later row needs a start index, or the result
  // keeps totalRows but has no lines.
  if (options.topRow > 0) {
    out.topRowExists = view.rows().RowStartIndex(info, options.topRow) >= 0;
    if (!out.topRowExists) return out;
    view.Scroll(ScrollRequest::kThumb, options.topRow);
  }
  RecordingSurface surface;
  view.Draw(surface);
  const int32_t p = info.settings.protocol;
  // Frame mode on an async or MODBUS capture passes 1 to RenderText; every other case passes 2.
  const bool oneLine =
      view.options().displayMode == kFrameMode && (p == settings::kAsync || p == settings::kModbus);
  out.lines = RenderText(surface.ops, view.layout(), oneLine ? 1 : 2);
  return out;
}

}  // namespace lmr::view
