// Whole screens of stored captures against their expected text pictures.
// Run with LMR_UPDATE_GOLDEN=1 to rewrite the pictures after an intended change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "capture/Document.h"
#include "support/Doubles.h"
#include "view/TextScreen.h"

namespace lmr::view {
namespace {

namespace fs = std::filesystem;

// The LMR_TEST_DATA environment variable, when set, names the data directory; otherwise the
// pictures and captures sit in data/render two directories above the path the compiler records for
// this source file.
fs::path RenderData() {
  if (const char* dir = std::getenv("LMR_TEST_DATA")) return fs::path(dir) / "render";
  return fs::path(__FILE__).parent_path().parent_path() / "data" / "render";
}

// One screen to check. The capture is opened from RenderData(), the view options and window size
// go into TextScreenOptions, and name both names the picture file and names the test instance.
struct GoldenCase {
  const char* name;  // picture file name without ".txt"
  const char* capture;
  int displayMode;
  bool hex;
  bool lines;
  int lineDrawStyle;
  int width;
  int height;
  // The row shown first, passed as topRow. Rendering must report that this row exists.
  int64_t top;
};

class GoldenRender : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRender, MatchesThePicture) {
  const GoldenCase& c = GetParam();
  test::ScriptedPrompter prompter;
  auto doc = std::make_unique<capture::CLumarestDoc>(prompter);
  // A capture that cannot be read stops the case here, before anything is rendered or compared.
  ASSERT_EQ(doc->OpenCapture(RenderData() / c.capture).status, capture::CaptureReadStatus::kOk);
  TextScreenOptions o;
  o.view.displayMode = c.displayMode;
  o.view.hexView = c.hex;
  o.view.lineDisplay = c.lines;
  o.view.lineDrawStyle = c.lineDrawStyle;
  // The shown lines are taken from the capture's own settings rather than from the case.
  o.view.displayLines = doc->settings.displayLines;
  o.width = c.width;
  o.height = c.height;
  o.topRow = c.top;
  const TextScreen screen = RenderTextScreen(doc->captureInfo, o);
  // A top row beyond the capture fails here instead of comparing an empty picture.
  ASSERT_TRUE(screen.topRowExists);
  std::string text;
  // Every screen line ends in "\n", the last one too, so each picture file ends with a newline.
  for (const std::string& line : screen.lines) text += line + "\n";
  const fs::path picture = RenderData() / (std::string(c.name) + ".txt");
  // Any value of LMR_UPDATE_GOLDEN, even "0", makes getenv non-null. The picture is then
  // overwritten and the case is skipped rather than compared, so an updating run never reports a
  // mismatch.
  if (std::getenv("LMR_UPDATE_GOLDEN")) {
    std::ofstream(picture, std::ios::binary) << text;
    GTEST_SKIP() << "rewrote " << picture;
  }
  // Binary mode on both the write and the read keeps the compared bytes free of newline
  // translation.
  std::ifstream in(picture, std::ios::binary);
  ASSERT_TRUE(in) << picture;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(text, expected.str()) << picture;
}

// The name lambda gives each instance its picture's name, e.g.
// Screens/GoldenRender.MatchesThePicture/async_frame.
INSTANTIATE_TEST_SUITE_P(
    Screens, GoldenRender,
    ::testing::Values(
        GoldenCase{"async_continuous", "async.VKD", kContinuousMode, false, false, 0, 800, 600, 0},
        GoldenCase{"async_continuous_hex_top3", "async.VKD", kContinuousMode, true, false, 0, 600,
                   300, 3},
        GoldenCase{"async_frame", "async.VKD", kFrameMode, false, false, 0, 800, 600, 0},
        GoldenCase{"async_frame_lines", "async_lines.VKD", kFrameMode, false, true, 0, 700, 600, 0},
        GoldenCase{"async_continuous_boxes", "async_lines.VKD", kContinuousMode, false, true, 1,
                   600, 400, 0},
        GoldenCase{"spi_continuous_hex", "spi.VKD", kContinuousMode, true, false, 0, 600, 400, 0},
        GoldenCase{"spi_frame", "spi.VKD", kFrameMode, true, false, 0, 800, 400, 0},
        GoldenCase{"i2c_frame", "i2c.VKD", kFrameMode, false, false, 0, 800, 400, 0},
        GoldenCase{"modbus_frame_top5", "modbus.VKD", kFrameMode, true, false, 0, 800, 400, 5}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace lmr::view
