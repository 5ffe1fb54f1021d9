// Opening and saving a full-capacity capture file, each against a plain read() or
// write() of the same bytes measured in the same run (the save also against a
// write() followed by fsync(), as the save flushes), and the resident memory of
// a process with an empty store and after loading that file.
//
// Usage: bench_capture_file [--reps N] [--dir FOLDER]
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture/CaptureFile.h"

namespace fs = std::filesystem;
using namespace lmr;

namespace {

class PrintingPrompter final : public platform::Prompter {
 public:
  platform::Answer Message(const std::string& text, const std::string&, platform::Icon,
                           platform::Buttons) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    ++messages;
    return platform::Answer::Ok;
  }
  void Busy(bool) override {}
  void Pump() override {}
  int messages = 0;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The best of the repetitions: on a shared machine the other processes only
// ever add time, so the fastest run is the closest to the work's own cost.
double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// A full ring of records as reception would leave it: data of both
// directions with line states, errors, idle and stamp items.
void FillRing(capture::CaptureInfo& info) {
  capture::Clear(info);
  uint32_t x = 12345;
  for (int32_t i = 0; i < capture::kCaptureCapacity; ++i) {
    x = x * 1103515245u + 12345u;
    uint32_t kind = (x >> 29) < 6 ? 1 + ((x >> 28) & 1) : 3 + ((x >> 27) & 1);
    capture::Append(info, (kind << 28) | ((x >> 8) & 0x00FF0FFFu), static_cast<uint32_t>(i));
  }
  capture::FinishBatch(info);
}

void DropRingPages(capture::CaptureInfo& info) {
  // The ring is an anonymous mapping: dropping its pages makes the next load
  // meet untouched memory, as the first open after start-up does.
  ::madvise(info.ring.Records(), sizeof(capture::CaptureRecord) * capture::kCaptureCapacity,
            MADV_DONTNEED);
}

bool ReadWhole(const fs::path& file, std::vector<char>& buf) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < buf.size()) {
    ssize_t r = ::read(fd, buf.data() + done, buf.size() - done);
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  ::close(fd);
  return done == buf.size();
}

// A plain write() of the bytes; with `flush` also fsync() before the close,
// which a save does so that the file is on the disk when it reports success.
bool WriteWhole(const fs::path& file, const std::vector<char>& buf, bool flush = false) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < buf.size()) {
    ssize_t r = ::write(fd, buf.data() + done, buf.size() - done);
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  const bool flushed = !flush || ::fsync(fd) == 0;
  return ::close(fd) == 0 && flushed && done == buf.size();
}

// Runs a program, waits for it and prints its peak resident set in KiB. This
// runs in a fresh process: a child forked straight from the benchmark would
// inherit the benchmark's own high-water mark.
int PeakRssHelper(char** argv) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) < 0) return 1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}

// The peak resident set of a program in KiB, measured through the helper
// above (-1 on failure).
long PeakRssOf(const fs::path& self, const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    std::vector<std::string> all = {self.string(), "--peak-rss"};
    all.insert(all.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (auto& a : all) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buf[64];
  ssize_t r;
  while ((r = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(r));
  ::close(fds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return std::atol(out.c_str());
}

// Child modes for the memory figures: a fresh process that only constructs
// the header (and loads a file).
int MemoryChild(const char* file) {
  auto info = std::make_unique<capture::CaptureInfo>();
  if (file) {
    PrintingPrompter prompter;
    auto r = capture::ReadCaptureFile(file, *info, prompter);
    if (r.status != capture::CaptureReadStatus::kOk) return 1;
  }
  return 0;
}

void Report(const char* what, double seconds, double baseline, double limit) {
  double ratio = seconds / baseline;
  std::printf("%-34s %8.1f ms   baseline %8.1f ms   ratio %.2f (limit %.1f) %s\n", what,
              seconds * 1e3, baseline * 1e3, ratio, limit, ratio <= limit ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 5;
  fs::path parent = fs::current_path();
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--memory-child") return MemoryChild(i + 1 < argc ? argv[i + 1] : nullptr);
    if (a == "--peak-rss" && i + 1 < argc) return PeakRssHelper(argv + i + 1);
    if (a == "--reps" && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
    if (a == "--dir" && i + 1 < argc) parent = argv[++i];
  }
  std::string pattern = (parent / "bench-capture-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  const fs::path saved = dir / "capture.VKD";
  const fs::path plain = dir / "plain.bin";
  const fs::path self = fs::read_symlink("/proc/self/exe");

  auto info = std::make_unique<capture::CaptureInfo>();
  PrintingPrompter prompter;
  std::printf("capture file: %d records, %d rep(s) each, folder %s\n", capture::kCaptureCapacity,
              reps, dir.c_str());
  auto t0 = std::chrono::steady_clock::now();
  FillRing(*info);
  std::printf("filled the ring with Append in %.1f ms\n", Seconds(t0) * 1e3);
  info->saveFirst = info->first;
  info->saveLast = info->last;

  // Saving against a plain write() of the same bytes to the same folder.
  std::vector<double> save, write, writeSync;
  std::vector<char> bytes;
  for (int r = 0; r < reps; ++r) {
    t0 = std::chrono::steady_clock::now();
    if (!capture::WriteCaptureFile(saved, *info, prompter)) return 1;
    save.push_back(Seconds(t0));
    if (bytes.empty()) {
      bytes.resize(fs::file_size(saved));
      if (!ReadWhole(saved, bytes)) return 1;
    }
    t0 = std::chrono::steady_clock::now();
    if (!WriteWhole(plain, bytes)) return 1;
    write.push_back(Seconds(t0));
    t0 = std::chrono::steady_clock::now();
    if (!WriteWhole(plain, bytes, true)) return 1;
    writeSync.push_back(Seconds(t0));
  }
  fs::remove(plain);

  // Opening: the first load meets a cold ring; later loads a ring that an
  // earlier load touched. The baseline reads into a buffer already touched.
  DropRingPages(*info);
  t0 = std::chrono::steady_clock::now();
  auto res = capture::ReadCaptureFile(saved, *info, prompter);
  double cold = Seconds(t0);
  if (res.status != capture::CaptureReadStatus::kOk || info->last != capture::kCaptureCapacity - 1)
    return 1;
  std::vector<double> open, read;
  for (int r = 0; r < reps; ++r) {
    t0 = std::chrono::steady_clock::now();
    capture::ReadCaptureFile(saved, *info, prompter);
    open.push_back(Seconds(t0));
    t0 = std::chrono::steady_clock::now();
    if (!ReadWhole(saved, bytes)) return 1;
    read.push_back(Seconds(t0));
  }

  std::printf("file size %.1f MiB; best of the repetitions:\n",
              static_cast<double>(bytes.size()) / (1 << 20));
  Report("open (ring touched by a load)", Best(open), Best(read), 2.5);
  std::printf("%-34s %8.1f ms   ratio %.2f (no limit: includes the first touch of 512 MiB)\n",
              "open (cold ring, first load)", cold * 1e3, cold / Best(read));
  // The save flushes the file and its folder: its fair baseline flushes too.
  Report("save against write + fsync", Best(save), Best(writeSync), 2.5);
  std::printf("%-34s %8.1f ms   baseline %8.1f ms   ratio %.2f (the flush included)\n",
              "save against a plain write", Best(save) * 1e3, Best(write) * 1e3,
              Best(save) / Best(write));

  // Resident memory of fresh processes.
  long empty = PeakRssOf(self, {self.string(), "--memory-child"});
  long loaded = PeakRssOf(self, {self.string(), "--memory-child", saved.string()});
  std::printf("peak resident, store only:          %7.1f MiB (limit 64)\n", empty / 1024.0);
  std::printf("peak resident, full file loaded:    %7.1f MiB (limit 600)\n", loaded / 1024.0);
  const fs::path cli = self.parent_path().parent_path() / "cli" / "lumarest-cli";
  if (fs::exists(cli)) {
    const fs::path none = dir / "empty.VKD";
    capture::Clear(*info);
    info->saveFirst = 0;
    info->saveLast = -1;
    capture::WriteCaptureFile(none, *info, prompter);
    long cliEmpty = PeakRssOf(self, {cli.string(), "info", none.string()});
    long cliFull = PeakRssOf(self, {cli.string(), "info", saved.string()});
    std::printf("peak resident, lumarest-cli info, empty capture: %7.1f MiB (limit 64)\n",
                cliEmpty / 1024.0);
    std::printf("peak resident, lumarest-cli info, full capture:  %7.1f MiB (limit 600)\n",
                cliFull / 1024.0);
  }
  fs::remove_all(dir);
  return 0;
}
