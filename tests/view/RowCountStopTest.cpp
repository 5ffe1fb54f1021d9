// Stopping the frame-mode row count that runs away from the view: a stopped
// count ends midway, is never taken and leaves nothing a later count could
// pick up; a count afterwards is the same as one never interrupted.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ViewFixture.h"
#include "view/DataView.h"

namespace lmr::view {
namespace {

using namespace test;

// Data of both directions with row breaks: rows of a few records each, so a
// whole ring fills every checkpoint.
uint32_t PatternCode(int64_t i) {
  const uint32_t kind = i % 11 == 0 ? 2 : 1;
  const uint32_t rowBreak = i % 97 == 0 ? 0x100 : 0;
  return Code(kind, rowBreak | static_cast<uint32_t>('A' + i % 26));
}

void FillRing(CaptureInfo& info, int64_t count) {
  capture::Clear(info);
  capture::CaptureRecord* ring = info.ring.Records();
  for (int64_t i = 0; i < count; ++i) ring[i] = {PatternCode(i), 0};
  info.first = 0;
  info.last = static_cast<int32_t>(count - 1);
}

ViewOptions FrameOptions() {
  ViewOptions o;
  o.displayMode = kFrameMode;
  return o;
}

// A deferred frame-mode layout of the whole screen, its count pending.
void LayOut(DataView& view) {
  view.SetDeferredRowCount(true);
  view.LayoutForCapture(FrameOptions(), 1920, 1080);
}

// The rows of the view's layout counted on the spot, never stopped.
RowIndex CountedNow(const DataView& view, const CaptureInfo& info) {
  RowIndex rows;
  rows.Reset(kFrameMode, RuleForCapture(info), FrameCodesOf(info), view.layout().cellsPerRow);
  rows.CountRows(info);
  return rows;
}

// A full ring (the largest capture there is): a stop asked for while the
// worker walks ends the count long before the end.
TEST(RowCountStop, AFullRingStoppedMidwayIsNotTakenAndCountsTheSameAfterwards) {
  CaptureInfo info;
  FillRing(info, capture::kCaptureCapacity);
  const int64_t n = StoredCount(info);
  DataView view(info);
  LayOut(view);
  ASSERT_TRUE(view.RowCountPending());
  const RowIndex expected = CountedNow(view, info);
  ASSERT_TRUE(expected.complete());
  // Checkpoints over the whole ring.
  ASSERT_GT(expected.checkpointCount(), 1300u);

  // The stop is asked for once an eighth of the ring is counted. On a busy
  // machine the worker could finish before this thread looks again; then
  // the attempt is made anew.
  std::unique_ptr<RowCountJob> stopped;
  for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
    std::unique_ptr<RowCountJob> job = view.TakeRowCountJob();
    ASSERT_NE(job, nullptr);
    std::atomic<bool> ran{false};
    std::thread worker([&] {
      job->Run();
      ran = true;
    });
    while (!ran && job->control.counted.load() < n / 8) std::this_thread::yield();
    job->Stop();
    worker.join();
    if (!job->rows.complete()) stopped = std::move(job);
  }
  ASSERT_NE(stopped, nullptr) << "the count always ended before it was stopped";

  // It got no further than a few thousand records past the stop, well
  // short of the end, and left no rows and no checkpoints behind.
  EXPECT_GE(stopped->control.counted.load(), n / 8);
  EXPECT_LT(stopped->control.counted.load(), n);
  EXPECT_EQ(stopped->rows.totalRows(), 0);
  EXPECT_EQ(stopped->rows.checkpointCount(), 0u);
  EXPECT_EQ(stopped->rows.RowStartIndex(info, 1), -1);

  EXPECT_FALSE(view.AdoptRowCount(std::move(*stopped)));
  EXPECT_TRUE(view.RowCountPending());
  EXPECT_EQ(view.totalRows(), 0);

  // The next count for the layout is whole and the same as one never stopped.
  std::unique_ptr<RowCountJob> fresh = view.TakeRowCountJob();
  ASSERT_NE(fresh, nullptr);
  fresh->Run();
  EXPECT_EQ(fresh->control.counted.load(), n);
  ASSERT_TRUE(view.AdoptRowCount(std::move(*fresh)));
  EXPECT_FALSE(view.RowCountPending());
  EXPECT_TRUE(view.rows() == expected);

  // So is a new count in the stopped index itself.
  stopped->rows.CountRows(info);
  EXPECT_TRUE(stopped->rows == expected);
}

struct StopCase {
  const char* name;
  bool stopBeforeRun;  // no count is running yet
  bool stopAfterRun;   // the count has passed its last check
  bool taken;
};

class RowCountStopWhen : public ::testing::TestWithParam<StopCase> {};

TEST_P(RowCountStopWhen, OnlyAWholeCountIsTaken) {
  const StopCase& c = GetParam();
  CaptureInfo info;
  // A few checks' worth of records, the last one just past a check.
  FillRing(info, 5 * RowCountControl::kStopCheckSpacing + 1);
  DataView view(info);
  LayOut(view);
  const RowIndex expected = CountedNow(view, info);
  ASSERT_GT(expected.totalRows(), view.layout().rowsPerScreen);

  std::unique_ptr<RowCountJob> job = view.TakeRowCountJob();
  ASSERT_NE(job, nullptr);
  if (c.stopBeforeRun) job->Stop();
  job->Run();
  if (c.stopAfterRun) job->Stop();
  EXPECT_EQ(job->rows.complete(), c.taken);
  EXPECT_EQ(view.AdoptRowCount(std::move(*job)), c.taken);
  EXPECT_EQ(view.RowCountPending(), !c.taken);
  if (c.taken) {
    EXPECT_TRUE(view.rows() == expected);
  } else {
    EXPECT_EQ(view.totalRows(), 0);
    std::unique_ptr<RowCountJob> again = view.TakeRowCountJob();
    ASSERT_NE(again, nullptr);
    again->Run();
    ASSERT_TRUE(view.AdoptRowCount(std::move(*again)));
    EXPECT_TRUE(view.rows() == expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Stops, RowCountStopWhen,
                         ::testing::Values(StopCase{"before", true, false, false},
                                           StopCase{"atTheEnd", false, true, true},
                                           StopCase{"never", false, false, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// A count made on the spot (no worker, nothing to stop it) is whole, in both
// display modes.
TEST(RowCountStop, CountsWithoutAControlAreWhole) {
  CaptureInfo info;
  FillRing(info, 20000);
  for (int mode : {kContinuousMode, kFrameMode}) {
    RowIndex rows;
    rows.Reset(mode, RowRule::kAsync, {}, 40);
    EXPECT_FALSE(rows.complete());
    EXPECT_GT(rows.CountRows(info), 0);
    EXPECT_TRUE(rows.complete());
    rows.Reset(mode, RowRule::kAsync, {}, 40);
    EXPECT_FALSE(rows.complete());
  }
}

}  // namespace
}  // namespace lmr::view
