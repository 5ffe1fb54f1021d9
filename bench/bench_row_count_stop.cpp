// The wait for a frame-mode row count of a full ring that runs on a worker
// when the view drops it (new layout, another file, closing), in the same
// run: waiting for the rest of the count (what the view did when the count
// could not be stopped) against asking it to stop and then waiting. Both
// start once an eighth of the ring is counted. Also the worker's count (with
// its stop checks) against the count made on the spot.
//
// Usage: bench_row_count_stop [--reps N]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "BenchSupport.h"
#include "capture/CaptureGenerator.h"
#include "view/DataView.h"

using namespace lmr;
using lmr::bench::MedianSeconds;
using lmr::bench::WallSeconds;

int main(int argc, char** argv) {
  const int reps =
      argc == 3 && !std::strcmp(argv[1], "--reps") ? std::max(1, std::atoi(argv[2])) : 5;
  capture::CaptureInfo info;
  capture::GenerateCapture(info, {.records = capture::kCaptureCapacity});
  const int64_t n = view::StoredCount(info);

  view::DataView dv(info);
  dv.SetDeferredRowCount(true);
  view::ViewOptions options;
  options.displayMode = view::kFrameMode;
  dv.LayoutForCapture(options, 1920, 1080);
  if (!dv.RowCountPending()) {
    std::fprintf(stderr, "the layout counted its rows at once\n");
    return 1;
  }

  // Starts the pending count on a worker, waits until an eighth of the
  // records are counted and times the wait for the worker to end (asking it
  // to stop first or not). False when the worker ended before the eighth.
  bool stopWasTimely = true;
  auto dropWait = [&](bool stop) {
    std::unique_ptr<view::RowCountJob> job = dv.TakeRowCountJob();
    std::atomic<bool> ran{false};
    std::thread worker([&] {
      job->Run();
      ran = true;
    });
    while (!ran && job->control.counted.load() < n / 8) std::this_thread::yield();
    const double t0 = WallSeconds();
    if (stop) job->Stop();
    worker.join();
    const double waited = WallSeconds() - t0;
    if (stop && job->rows.complete()) stopWasTimely = false;
    return waited;
  };
  std::vector<double> waitAll, waitStop;
  for (int r = 0; r < reps; ++r) {
    waitAll.push_back(dropWait(false));
    waitStop.push_back(dropWait(true));
  }
  std::sort(waitAll.begin(), waitAll.end());
  std::sort(waitStop.begin(), waitStop.end());
  const double all = waitAll[waitAll.size() / 2];
  const double stopped = waitStop[waitStop.size() / 2];

  // The count's own speed: on the spot (no control) and as a worker's job
  // (with its checks, run on this thread).
  std::unique_ptr<view::RowCountJob> job = dv.TakeRowCountJob();
  const view::RowIndex reset = job->rows;
  const double onTheSpot = MedianSeconds(reps, [&] {
    view::RowIndex rows = reset;
    rows.CountRows(info);
  });
  const double withChecks = MedianSeconds(reps, [&] {
    job->rows = reset;
    job->control.counted = 0;
    job->Run();
  });
  if (!job->rows.complete() || job->control.counted.load() != n) {
    std::fprintf(stderr, "the worker's count did not end whole\n");
    return 1;
  }

  std::printf("row count stop, %lld records, %lld frame rows (%d reps, median)\n",
              static_cast<long long>(n), static_cast<long long>(job->rows.totalRows()), reps);
  std::printf("  %-52s %9.2f ms\n", "drop after 1/8: wait for the rest (baseline)", all * 1e3);
  std::printf("  %-52s %9.2f ms   ratio %6.3f%s\n", "drop after 1/8: stop, then wait",
              stopped * 1e3, stopped / all,
              stopWasTimely ? "" : " (a count ended before its stop)");
  std::printf("  %-52s %9.1f ms\n", "CountRows on the spot (baseline)", onTheSpot * 1e3);
  std::printf("  %-52s %9.1f ms   ratio %5.2f\n", "CountRows of a worker's job (stop checks)",
              withChecks * 1e3, withChecks / onTheSpot);
  return 0;
}
