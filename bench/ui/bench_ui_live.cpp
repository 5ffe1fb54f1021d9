// Live measurement in the desktop program from the in-process simulated
// instrument at its highest rate (every data block as large as a reply
// holds), with the view's own 10 ms monitoring timer, in continuous and in
// frame mode. A 1 ms timer on the user-interface thread samples how far live
// drawing lags behind the store (the first record not drawn against the
// newest record, in records, rows and screens) and measures its own gaps; the
// same probe on the connected but idle program is the baseline. A second 1 ms
// probe runs from before "接続" to after "停止" and gives the longest the
// window thread went without running its loop; `--lag` delays every reply of
// the instrument (connect, start and stop then take seconds, all on the link
// worker).
//
// Usage: bench_ui_live [--seconds N] [--mode continuous|frame|both] [--lag MS]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "SimConfig.h"
#include "SimD2xx.h"
#include "app/ProgramOptions.h"
#include "app/ui/CMainFrame.h"
#include "platform/Clock.h"
#include "platform/OptionsStore.h"
#include "view/ui/CLumarestView.h"

using namespace lmr;
using app::Cmd;

namespace {

// The simulator's largest live blocks: more records than a reply holds are
// cut to what it holds.
constexpr const char* kTopRate = "model=220;live=100000000";

struct Probe {
  std::vector<double> gaps;  // ms between probe ticks
  int64_t records = 0;       // records stored while probing
  int64_t worstLag = 0;      // records stored but not drawn yet
  int64_t samples = 0;
  int64_t lagging = 0;  // samples with any lag
};

// Runs the event loop for `seconds` with a 1 ms probe; `sample` is called on
// every probe tick.
template <typename Sample>
Probe RunProbe(double seconds, Sample&& sample) {
  Probe probe;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(1);
  QElapsedTimer clock;
  clock.start();
  qint64 last = clock.nsecsElapsed();
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    probe.gaps.push_back(static_cast<double>(now - last) / 1e6);
    last = now;
    sample(probe);
  });
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  timer.start();
  loop.exec();
  timer.stop();
  return probe;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// The phases of a run, in order, for the gap probe.
enum Phase { kConnecting, kIdle, kStarting, kMeasuring, kStopping, kDisconnecting, kPhases };
constexpr const char* kPhaseNames[kPhases] = {"connect", "idle",       "start",
                                              "measure", "stop", "disconnect"};

// The longest gap between two ticks of a 1 ms timer while it runs, over all
// and for each phase (a gap counts for the phase in which it ends).
class GapProbe {
 public:
  GapProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      const double gap = static_cast<double>(now - last_) / 1e6;
      worst_ = std::max(worst_, gap);
      phaseWorst_[phase_] = std::max(phaseWorst_[phase_], gap);
      last_ = now;
    });
    clock_.start();
    last_ = clock_.nsecsElapsed();
    timer_.start();
  }
  void Enter(Phase phase) { phase_ = phase; }
  double Worst() const { return worst_; }
  double Worst(Phase phase) const { return phaseWorst_[phase]; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  double worst_ = 0;
  Phase phase_ = kConnecting;
  double phaseWorst_[kPhases] = {};
};

bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Runs a command and waits until the link worker has done what it gave it.
bool RunAndWait(ui::CMainFrame& frame, Cmd cmd) {
  return frame.Run(cmd) && WaitFor([&] { return !frame.Worker()->Busy(); }, 600000);
}

bool Live(int displayMode, double seconds, int lagMs, double& worstGap) {
  bench::SilentPrompter prompter;
  platform::MemoryOptionsStore store;
  capture::CLumarestDoc doc{prompter};
  doc.OnNewDocument();
  doc.settings.displayMode = displayMode;
  std::string error;
  auto config =
      sim::SimConfig::Parse(std::string(kTopRate) + ";lag=" + std::to_string(lagMs), error);
  if (!config) throw std::runtime_error("simulator configuration: " + error);
  sim::ResetBusDevice(*config);
  auto library = link::D2xxLibrary::FromTable(sim::SimulatedD2xxApi());
  link::CAnalyzerLink link(library, prompter, platform::SystemClock());
  ui::UiContext context;
  ui::CMainFrame frame(prompter, store, doc, &link, context);
  frame.resize(1920, 1080);
  frame.show();
  ui::CLumarestView* view = frame.View();
  WaitFor([] { return false; }, 300);
  GapProbe whole;
  view->StartTimer();
  if (!RunAndWait(frame, Cmd::kConnect) || !frame.Connected()) return false;
  doc.settings.displayMode = displayMode;
  whole.Enter(kIdle);

  // Baseline: the connected program polling the idle instrument, once the
  // window's first paints are done.
  WaitFor([] { return false; }, 300);
  const Probe idle = RunProbe(1.0, [](Probe&) {});

  whole.Enter(kStarting);
  if (!RunAndWait(frame, Cmd::kStart) || !WaitFor([&] { return frame.Measuring(); }, 600000))
    return false;
  whole.Enter(kMeasuring);
  // The start takes the instrument's settings, display mode included: the
  // mode asked for is set again and the view laid out for it, as the
  // settings dialog would.
  if (doc.settings.displayMode != displayMode) {
    doc.settings.displayMode = displayMode;
    view->OnUpdate(ui::Hint::kRelayout);
  }
  const capture::CaptureInfo& info = doc.captureInfo;
  const view::ViewLayout& layout = view->Core().layout();
  int32_t seen = info.last;
  const Probe live = RunProbe(seconds, [&](Probe& p) {
    const int32_t last = info.last;
    if (last < 0) return;
    // Fewer records than the ring holds arrive between two samples.
    p.records += seen < 0 ? last + 1 : capture::RecordCount(info, seen, last) - 1;
    seen = last;
    const int32_t notDrawn = view->FirstNotDrawn();
    ++p.samples;
    if (notDrawn == capture::NextIndex(last)) return;
    const int64_t lag = notDrawn < 0 ? last + 1 : capture::RecordCount(info, notDrawn, last);
    ++p.lagging;
    p.worstLag = std::max(p.worstLag, lag);
  });
  const int cells = layout.visibleCells, perRow = layout.cellsPerRow;
  const int shownMode = view->Core().options().displayMode;
  whole.Enter(kStopping);
  RunAndWait(frame, Cmd::kStop);
  WaitFor([&] { return !frame.Measuring() && !frame.Monitor()->Pending(); }, 600000);
  worstGap = std::max(worstGap, whole.Worst());
  std::vector<double> phaseGaps;
  for (int phase = 0; phase < kPhases; ++phase)
    phaseGaps.push_back(whole.Worst(static_cast<Phase>(phase)));
  const double gapToStop = whole.Worst();
  whole.Enter(kDisconnecting);
  RunAndWait(frame, Cmd::kDisconnect);
  const double disconnectGap = whole.Worst(kDisconnecting);

  const double total = std::max(1.0, std::accumulate(live.gaps.begin(), live.gaps.end(), 0.0));
  std::printf("%s mode, %d cells on a screen (%d per row), %.1f s measuring\n",
              shownMode == view::kFrameMode ? "frame" : "continuous", cells, perRow, total / 1e3);
  std::printf("  records stored          %lld (%.2f M records/s)\n",
              static_cast<long long>(live.records),
              static_cast<double>(live.records) / total * 1e3 / 1e6);
  const double screens = cells > 0 ? static_cast<double>(live.worstLag) / cells : 0;
  std::printf(
      "  drawing lag             worst %lld records = %.1f rows = %.2f screens; %lld of %lld "
      "samples behind (limit: one screen)\n",
      static_cast<long long>(live.worstLag),
      perRow > 0 ? static_cast<double>(live.worstLag) / perRow : 0.0, screens,
      static_cast<long long>(live.lagging), static_cast<long long>(live.samples));
  std::printf("  1 ms probe, idle (baseline)  median %.2f ms, 99%% %.2f ms, worst %.2f ms\n",
              Percentile(idle.gaps, 0.5), Percentile(idle.gaps, 0.99), Percentile(idle.gaps, 1.0));
  std::printf(
      "  1 ms probe, measuring        median %.2f ms, 99%% %.2f ms, worst %.2f ms   worst "
      "ratio %.1f\n",
      Percentile(live.gaps, 0.5), Percentile(live.gaps, 0.99), Percentile(live.gaps, 1.0),
      Percentile(live.gaps, 1.0) / std::max(0.001, Percentile(idle.gaps, 1.0)));
  std::printf("  worst UI-thread gap from connect to stop: %.1f ms (reply lag %d ms):", gapToStop,
              lagMs);
  for (int phase = 0; phase < kDisconnecting; ++phase)
    std::printf(" %s %.1f", kPhaseNames[phase], phaseGaps[static_cast<size_t>(phase)]);
  std::printf("; then disconnect %.1f\n", disconnectGap);
  return screens <= 1.0 && shownMode == displayMode;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir profile;
  qputenv("XDG_CONFIG_HOME", profile.path().toLocal8Bit());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setOrganizationName("VornakLMR");
  QApplication::setApplicationName("Lumarest");
  double seconds = 5;
  std::string mode = "both";
  int lagMs = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--seconds")) seconds = std::max(1.0, std::atof(argv[i + 1]));
    if (!std::strcmp(argv[i], "--mode")) mode = argv[i + 1];
    if (!std::strcmp(argv[i], "--lag")) lagMs = std::max(0, std::atoi(argv[i + 1]));
  }
  bool kept = true;
  double worstGap = 0;
  if (mode != "frame") kept = Live(view::kContinuousMode, seconds, lagMs, worstGap) && kept;
  if (mode != "continuous") kept = Live(view::kFrameMode, seconds, lagMs, worstGap) && kept;
  std::printf(kept ? "live drawing kept up\n" : "live drawing fell more than a screen behind\n");
  std::printf("worst UI-thread gap over connect, start, measure and stop: %.0f ms\n", worstGap);
  return 0;
}
