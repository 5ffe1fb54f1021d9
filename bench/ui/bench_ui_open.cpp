// Opening a full capture (67,109,864 ASYNC records) in frame mode in the
// desktop program until its first screen is painted, against the command-line
// tool loading the same file (`lumarest-cli info`), whole process against
// whole process, interleaved, in the same run.
//
// The desktop program runs on the offscreen platform with a private profile
// and documents folder and the simulated instrument's library (so no device
// message can stop it); LUMAREST_QUIT_AFTER_FIRST_PAINT makes it write a line
// once the data view has painted the capture and end.
//
// Usage: bench_ui_open [--reps N] [--records N]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "capture/CaptureStore.h"

namespace fs = std::filesystem;
using lmr::bench::WallSeconds;

namespace {

struct Run {
  bool ok = false;
  double firstLine = 0;  // seconds from the start to the first line on standard output
  double exit = 0;       // seconds from the start to the end of the process
  std::string out;
};

// Runs `args` with `env` added, waits at most `limit` seconds for it to end.
Run Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, double limit) {
  Run run;
  int fds[2];
  if (::pipe(fds) != 0) return run;
  const double t0 = WallSeconds();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 2);
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return run;
  }
  bool timedOut = false;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    const double left = limit - (WallSeconds() - t0);
    if (left <= 0) {
      timedOut = true;
      break;
    }
    if (::poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
    char buf[512];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    if (run.out.find('\n') == std::string::npos) {
      run.out.append(buf, static_cast<size_t>(n));
      if (run.out.find('\n') != std::string::npos) run.firstLine = WallSeconds() - t0;
    }
  }
  ::close(fds[0]);
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exit = WallSeconds() - t0;
  run.ok = !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 5;
  long long records = lmr::capture::kCaptureCapacity;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--reps")) reps = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--records")) records = std::max(1LL, std::atoll(argv[i + 1]));
  }
  char pattern[] = "/tmp/lmr-bench-open-XXXXXX";
  if (!::mkdtemp(pattern)) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  const fs::path file = dir / "full.VKD";
  fs::create_directories(dir / "documents");
  fs::create_directories(dir / "config");

  // One full-ring capture, written by the command-line tool.
  const double g0 = WallSeconds();
  const Run made = Spawn({LMR_CLI, "generate", "--records", std::to_string(records), "--protocol",
                          "async", file.string()},
                         {}, 600);
  if (!made.ok || !fs::exists(file)) {
    std::fprintf(stderr, "generating the capture failed\n");
    fs::remove_all(dir);
    return 1;
  }
  std::printf("capture: %lld ASYNC records, %.1f MiB, generated in %.1f s\n", records,
              static_cast<double>(fs::file_size(file)) / (1 << 20), WallSeconds() - g0);

  const std::vector<std::string> cli = {LMR_CLI, "info", file.string()};
  const std::vector<std::string> desktop = {
      LMR_DESKTOP,      "--simulate", "--documents", (dir / "documents").string(),
      "--display-mode", "frame",      "--size",      "1920x1080",
      file.string()};
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                        "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                        "LUMAREST_QUIT_AFTER_FIRST_PAINT=1"};
  // One run of each first: the file is in the page cache for every timed run.
  Run warm = Spawn(cli, {}, 300);
  Run first = Spawn(desktop, env, 300);
  if (!warm.ok || !first.ok || first.out.rfind("first paint, display mode 1", 0) != 0) {
    std::fprintf(stderr, "a program failed: cli %d, desktop %d (%s)\n", warm.ok, first.ok,
                 first.out.c_str());
    fs::remove_all(dir);
    return 1;
  }
  std::vector<double> cliTimes, paintTimes, desktopExit;
  for (int i = 0; i < reps; ++i) {
    const Run c = Spawn(cli, {}, 300);
    const Run d = Spawn(desktop, env, 300);
    if (!c.ok || !d.ok) {
      std::fprintf(stderr, "run %d failed: cli %d, desktop %d\n", i, c.ok, d.ok);
      fs::remove_all(dir);
      return 1;
    }
    cliTimes.push_back(c.exit);
    paintTimes.push_back(d.firstLine);
    desktopExit.push_back(d.exit);
    std::printf("  run %d: cli %.0f ms, desktop first screen %.0f ms (ended at %.0f ms)\n", i + 1,
                c.exit * 1e3, d.firstLine * 1e3, d.exit * 1e3);
  }
  const double base = Median(cliTimes), paint = Median(paintTimes);
  std::printf("medians of %d interleaved runs:\n", reps);
  std::printf("  lumarest-cli info, whole process (baseline)     %7.0f ms\n", base * 1e3);
  std::printf(
      "  lumarest, frame mode, start to first screen     %7.0f ms   ratio %.2f (limit 1.2)\n",
      paint * 1e3, paint / base);
  std::printf("  lumarest, frame mode, start to end of process   %7.0f ms   ratio %.2f\n",
              Median(desktopExit) * 1e3, Median(desktopExit) / base);
  fs::remove_all(dir);
  return 0;
}
