// The render command: one screen of the data view as text rows of glyphs.
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>

#include "CaptureInput.h"
#include "Commands.h"
#include "capture/Document.h"
#include "view/TextScreen.h"

namespace lmr::cli {
namespace {

struct RenderOptions {
  std::string in;
  bool partial = false;
  bool frame = false;
  bool hex = false;
  bool lines = false;
  bool boxes = false;
  int width = 800;
  int height = 600;
  int64_t top = 0;
};

// Opens the capture, turns the flags into view options, renders the screen whose first row is
// o.top and prints one line per text row.
int Render(const RenderOptions& o) {
  CommandCapture input;
  if (!input.Open(o.in, o.partial)) return kExitFailed;
  view::TextScreenOptions options;
  options.view.displayMode = o.frame ? view::kFrameMode : view::kContinuousMode;
  options.view.hexView = o.hex;
  options.view.lineDisplay = o.lines;
  // As the --boxes help says, style 1 draws chart levels as boxes and style 0 as a trace.
  options.view.lineDrawStyle = o.boxes ? 1 : 0;
  // The number of display lines comes from the settings stored in the capture, not from a flag.
  options.view.displayLines = input.doc->settings.displayLines;
  options.width = o.width;
  options.height = o.height;
  options.topRow = o.top;
  const view::TextScreen screen = view::RenderTextScreen(input.doc->captureInfo, options);
  // A --top past the end prints nothing. The message gives the total number of rows, so a valid
  // value can be chosen.
  if (!screen.topRowExists) {
    Complain(fmt::format("row {} is beyond the last row ({} rows)", o.top, screen.totalRows));
    return kExitFailed;
  }
  for (const std::string& line : screen.lines) std::printf("%s\n", line.c_str());
  return kExitOk;
}

const Registrar kRegistrar([](CLI::App& app, Registry& registry) {
  // The options live in a shared_ptr captured by the callback, so the parsed values are still
  // there when render runs.
  auto o = std::make_shared<RenderOptions>();
  auto* render = app.add_subcommand("render", "Print the screen the data view would show");
  render->add_option("IN", o->in, "Capture file (.VKD)")->required();
  render->add_flag("--frame", o->frame, "Frame mode instead of continuous rows");
  render->add_flag("--hex", o->hex, "Hexadecimal cells");
  render->add_flag("--lines", o->lines, "Control-line chart rows (captures with line states)");
  render->add_flag("--boxes", o->boxes, "Chart levels as boxes instead of a trace");
  render->add_option("--width", o->width, "Window width in pixels")->check(CLI::Range(1, 16384));
  render->add_option("--height", o->height, "Window height in pixels")->check(CLI::Range(1, 16384));
  render->add_option("--top", o->top, "First row shown (from 0)")->check(CLI::NonNegativeNumber);
  AddPartialFlag(render, o->partial);
  registry.Bind(render, [o] { return Render(*o); });
});

}  // namespace
}  // namespace lmr::cli
