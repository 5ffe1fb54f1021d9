// Whole exports compared byte for byte with reviewed files in
// tests/data/export. Run with LMR_UPDATE_GOLDEN=1 to rewrite them after a
// deliberate change, then review the difference.
#include <cstdlib>
#include <fstream>
#include <string>

#include "export/ExportFixture.h"

namespace lmr::exporter::test {
namespace {

// LMR_TEST_DATA, if set, replaces the built-in LMR_SOURCE_TEST_DATA root; the golden files sit in
// its export subfolder.
std::filesystem::path GoldenDir() {
  const char* env = std::getenv("LMR_TEST_DATA");
  return std::filesystem::path(env ? env : LMR_SOURCE_TEST_DATA) / "export";
}

// A capture with a bit of everything its variant shows: both directions,
// errors, an idle item, a stamp item, a line change and line states.
Records Mixed(int32_t protocol) {
  Records r;
  const Stamp stamp{1, 0x26, 0x12, 0x13, 0x09, 0x45, 0x07};
  // The SPI and I2C branches build records for their protocol; every other protocol, including the
  // QM-10A setup's default, takes the last branch.
  if (protocol == settings::kSpi) {
    r.Add(StampRecords(stamp, 0x100));
    // Twelve SPI records, each with its SDI byte (0x60+i) in the high byte, fill the 10- and
    // 12-cell line lengths used below.
    for (int i = 0; i < 12; ++i) r.Add(Sd(static_cast<uint8_t>(0x30 + i), (0x60 + i) << 8 | 0x10));
    r.Add(SdErr(1, 0x20)).Add(Idle(2, 12345, 0x300)).Add(Sd(0x41, 0x4200 | 0x30, true));
    r.Add(LineChange(0x100, 0x200)).Add(Sd(0x0D, 0x0A00));
  } else if (protocol == settings::kI2c) {
    r.Add(Cond(1, 0x10)).Add(Sd(0xA0, 0x10)).Add(Sd(0x41, 0x10)).Add(Sd(0xB1)).Add(Cond(2));
    r.Add(Idle(1, 1500)).Add(Cond(1)).Add(Sd(0xA1)).Add(SdErr(4)).Add(Cond(7)).Add(Cond(2, 0x80));
    r.Add(StampRecords(stamp)).Add(LineChange(0x300, 0x100));
  } else {
    r.Add(StampRecords(stamp, 0x1C));
    // Eleven SD records in a row exceed the 10-cell line length, so the output shows a row being
    // cut.
    for (int i = 0; i < 11; ++i) r.Add(Sd(static_cast<uint8_t>(0x41 + i), 0x14));
    r.Add(SdErr(0, 0x14)).Add(Rd(0x06, 0x108)).Add(Rd(0xB1, 0x108)).Add(RdErr(3, 0x108));
    r.Add(Idle(1, 12345, 0x0C)).Add(Rd(0x5C, 0x04)).Add(LineChange(0x010, 0x014));
    r.Add(Sd(0x7F, 0x14, true)).Add(Sd(0x20)).Add(Idle(4, 7)).Add(Sd(0xDF));
  }
  return r;
}

// One golden file: its setup and the export options it is written with; start goes into
// startPosition.
struct Golden {
  const char* file;
  CaptureSetup setup;
  int lineLength;
  int halfWidth;
  int controlLines;
  int start;
};

class GoldenExport : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenExport, MatchesTheReviewedFile) {
  const Golden& g = GetParam();
  ExportFixture f(g.setup);
  f.Load(Mixed(g.setup.protocol));
  ExportOptions o;
  o.lineLength = g.lineLength;
  o.halfWidth = g.halfWidth;
  o.controlLines = g.controlLines;
  o.startPosition = g.start;
  // The file's extension chooses between CSV and text, just as Run names its output.
  const bool csv = std::string(g.file).ends_with(".csv");
  ASSERT_EQ(f.Run(o, csv).status, ExportStatus::kWritten);
  const std::string actual = f.Bytes(csv);
  const std::filesystem::path path = GoldenDir() / g.file;
  // With LMR_UPDATE_GOLDEN set to any value, the reference file is overwritten with this run's
  // bytes first, so the comparison below passes; the changed file must then be reviewed by hand.
  if (std::getenv("LMR_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << path;
  // Both sides are raw bytes, so CR LF line ends and the CP932 encoding are part of the
  // comparison.
  const std::string expected((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(actual, expected) << g.file;
}

// kAsync keeps the default display mode (continuous) and three-letter names; kAsyncFrame uses the
// frame layout and two-letter names.
constexpr CaptureSetup kAsync{
    .idleDisplay = 1, .timeStampDisplay = 1, .lineCorrelation = 1, .displayLines = 0x00555555};
constexpr CaptureSetup kAsyncFrame{.nameStyle = 1,
                                   .idleDisplay = 1,
                                   .timeStampDisplay = 1,
                                   .lineCorrelation = 1,
                                   .displayMode = 1,
                                   .displayLines = 0x00555555};
constexpr CaptureSetup kSpi{.protocol = settings::kSpi,
                            .lineInterface = settings::kTtl,
                            .idleDisplay = 2,
                            .timeStampDisplay = 1,
                            .lineCorrelation = 1,
                            .displayLines = 0x00555555};
constexpr CaptureSetup kI2c{.protocol = settings::kI2c,
                            .lineInterface = settings::kTtl,
                            .idleDisplay = 1,
                            .timeStampDisplay = 2,
                            .lineCorrelation = 1,
                            .displayLines = 0x00555555};
constexpr CaptureSetup kQm10A{
    .model = settings::kModel10A, .idleDisplay = 1, .timeStampDisplay = 1, .lineCorrelation = 1};

// Returns a copy of the setup switched to the frame layout (displayMode 1).
CaptureSetup Frame(CaptureSetup s) {
  s.displayMode = 1;
  return s;
}

const Golden kGoldens[] = {
    {"async_continuous_full.txt", kAsync, 10, 0, 1, 1},
    {"async_continuous_half.csv", kAsync, 10, 1, 1, 3},
    {"async_frame_full.txt", kAsyncFrame, 10, 0, 1, 1},
    {"async_frame_half.csv", kAsyncFrame, 10, 1, 1, 1},
    {"spi_continuous.txt", kSpi, 12, 0, 1, 1},
    {"spi_frame.csv", Frame(kSpi), 10, 0, 1, 1},
    {"i2c_continuous.csv", kI2c, 10, 0, 1, 1},
    {"i2c_frame.txt", Frame(kI2c), 10, 1, 1, 1},
    {"qm10a_frame.txt", Frame(kQm10A), 10, 0, 1, 1},
};

// Test names are the file names with each dot changed to an underscore, because parameterized test
// names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, GoldenExport, ::testing::ValuesIn(kGoldens), [](const auto& p) {
  std::string name = p.param.file;
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  return name;
});

}  // namespace
}  // namespace lmr::exporter::test
