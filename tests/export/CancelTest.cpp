// An export stopped from its progress display leaves nothing behind.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "export/ExportFixture.h"

namespace lmr::exporter::test {
namespace {

// A progress display whose cancel button is pressed once the export reached
// a given percentage.
class CancellingProgress final : public platform::Progress {
 public:
  explicit CancellingProgress(int at) : at_(at) {}
  void SetRange(int, int) override {}
  void SetPosition(int pos) override {
    last = pos;
    if (pos >= at_) cancel.store(true);
  }
  int last = -1;
  std::atomic<bool> cancel{false};

 private:
  int at_;
};

class ExportCancel : public ::testing::TestWithParam<int> {};

TEST_P(ExportCancel, LeavesNoFileAndKeepsTheOldOne) {
  CaptureSetup setup;
  setup.displayMode = GetParam();
  ExportFixture f(setup);
  f.Load(std::vector<uint32_t>(5000, Sd(0x41)));
  ExportOptions o;
  o.lineLength = 10;
  o.fileType = kFileText;
  o.fileName = f.dir / "out.txt";
  { std::ofstream(o.fileName) << "earlier export"; }

  CancellingProgress progress(30);
  const ExportResult r = ExportCapture("t", f.store.info, f.live, o, &progress, &progress.cancel);
  EXPECT_EQ(r.status, ExportStatus::kCancelled);
  EXPECT_LT(progress.last, 100);
  EXPECT_EQ(f.Bytes(), "earlier export");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir.path()),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file stays behind

  // Without a cancel the same export writes the file.
  CancellingProgress never(101);
  EXPECT_EQ(ExportCapture("t", f.store.info, f.live, o, &never, &never.cancel).status, ExportStatus::kWritten);
  EXPECT_EQ(never.last, 100);
  EXPECT_NE(f.Bytes(), "earlier export");
}

INSTANTIATE_TEST_SUITE_P(Layouts, ExportCancel, ::testing::Values(0, 1));

}  // namespace
}  // namespace lmr::exporter::test
