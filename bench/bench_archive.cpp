// The archive reader and writer against plain read() and write() of the same
// bytes in the same run: bulk transfers, one call per 32-bit value, and whole
// settings files.
//
// Usage: bench_archive [--reps N] [--mib M] [--dir FOLDER]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "platform/Archive.h"
#include "settings/SettingsFile.h"

namespace fs = std::filesystem;
using namespace lmr;

namespace {

using lmr::bench::MedianSeconds;
using lmr::bench::SilentPrompter;

// Reads exactly n bytes from the start of the file into dst. The loop is needed because read() may
// return fewer bytes than asked. End of file or an error stops it early, and the result is true
// only when all n bytes arrived.
bool PlainRead(const fs::path& file, uint8_t* dst, size_t n) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::read(fd, dst + done, n - done);
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  ::close(fd);
  return done == n;
}

// Creates or truncates the file and writes n bytes, looping over short writes. Success needs both
// the full count and a zero return from close(), since close() can also report an error.
bool PlainWrite(const fs::path& file, const uint8_t* src, size_t n) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::write(fd, src + done, n - done);
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  return ::close(fd) == 0 && done == n;
}

// Prints the time in milliseconds and its ratio to the baseline. The baseline rows pass
// themselves, so they print 1.00. For example, 30 ms against a 20 ms baseline prints ratio 1.50.
void Row(const char* what, double seconds, double baseline) {
  std::printf("  %-44s %9.1f ms   ratio %5.2f\n", what, seconds * 1e3, seconds / baseline);
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 5;
  size_t mib = 64;
  fs::path dir = fs::temp_directory_path();
  // Arguments are read as flag/value pairs. An unknown flag skips the word after it, and a lone
  // flag at the end is ignored. --reps and --mib are raised to at least 1.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--reps") reps = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--mib") mib = std::max<size_t>(1, std::strtoul(argv[i + 1], nullptr, 10));
    if (a == "--dir") dir = argv[i + 1];
  }
  // With the default of 64, this gives 64 << 20 = 67,108,864 bytes, or 16,777,216 four-byte words.
  const size_t bytes = mib << 20;
  const size_t words = bytes / 4;
  // The process id in the name keeps runs started at the same time in the same folder from sharing
  // one file.
  const fs::path file = dir / ("lmr_bench_archive_" + std::to_string(::getpid()) + ".bin");

  std::vector<uint8_t> data(bytes);
  // A fixed seed and a multiply-add step give the same bytes on every run. memcpy stores each word
  // into the byte vector without a uint32_t access at that address.
  uint32_t x = 12345;
  for (size_t i = 0; i < words; ++i) {
    x = x * 1103515245u + 12345u;
    std::memcpy(&data[4 * i], &x, 4);
  }
  std::vector<uint8_t> into(bytes, 1);  // touched, as an earlier load leaves it
  std::vector<uint32_t> values(words, 1);

  std::printf("archive, %zu MiB, median of %d runs\n", mib, reps);
  std::printf(" writing (baseline: one plain write())\n");
  // Every writing run rewrites the same file. The read section below therefore reads the file left
  // by the last per-value write.
  const double writeBase =
      MedianSeconds(reps, [&] { return PlainWrite(file, data.data(), bytes); });
  Row("plain write()", writeBase, writeBase);
  Row("ArchiveWriter::Bytes",
      MedianSeconds(reps,
                    [&] {
                      platform::ArchiveWriter out;
                      if (!out.Create(file)) return false;
                      out.Bytes(data.data(), bytes);
                      return out.Close();
                    }),
      writeBase);
  // One Write call per 32-bit value shows the per-call cost against the single bulk write.
  Row("ArchiveWriter::Write<uint32_t> per value",
      MedianSeconds(reps,
                    [&] {
                      platform::ArchiveWriter out;
                      if (!out.Create(file)) return false;
                      for (size_t i = 0; i < words; ++i) {
                        uint32_t v;
                        std::memcpy(&v, &data[4 * i], 4);
                        out.Write(v);
                      }
                      return out.Close();
                    }),
      writeBase);

  // The file was just written, so the reads mostly measure copying out of memory rather than the
  // disk.
  std::printf(" reading from the page cache (baseline: one plain read())\n");
  const double readBase = MedianSeconds(reps, [&] { return PlainRead(file, into.data(), bytes); });
  Row("plain read()", readBase, readBase);
  Row("ArchiveReader::Bytes",
      MedianSeconds(reps,
                    [&] {
                      platform::ArchiveReader in;
                      return in.Open(file) && in.Bytes(into.data(), bytes);
                    }),
      readBase);
  // The loop copies whatever span Borrow returns and advances by its size in words, so a span
  // shorter than the remaining bytes just takes more turns. An empty span ends the run as failed.
  Row("ArchiveReader::Borrow, 4-byte units",
      MedianSeconds(reps,
                    [&] {
                      platform::ArchiveReader in;
                      if (!in.Open(file)) return false;
                      size_t at = 0;
                      while (at < words) {
                        auto chunk = in.Borrow((words - at) * 4, 4);
                        if (chunk.empty()) return false;
                        std::memcpy(&values[at], chunk.data(), chunk.size());
                        at += chunk.size() / 4;
                      }
                      return true;
                    }),
      readBase);
  // This last read pass overwrites values once more. The check below therefore tests the per-value
  // reads.
  Row("ArchiveReader::Read<uint32_t> per value",
      MedianSeconds(reps,
                    [&] {
                      platform::ArchiveReader in;
                      if (!in.Open(file)) return false;
                      for (size_t i = 0; i < words; ++i) {
                        if (!in.Read(values[i])) return false;
                      }
                      return true;
                    }),
      readBase);
  // Both the fill and the reads used memcpy in native byte order, so a byte comparison of values
  // with data is exact.
  if (std::memcmp(values.data(), data.data(), bytes) != 0) {
    std::fprintf(stderr, "read back differs\n");
    return 1;
  }

  // A settings file is small: the figure is the whole save and load with the
  // temporary file, the flush to disk and the rename.
  SilentPrompter prompter;
  auto s = std::make_unique<settings::MeasurementSettings>();
  s->ResetToDefaults(settings::kModel32A);
  const fs::path vks = dir / ("lmr_bench_archive_" + std::to_string(::getpid()) + ".vks");
  std::printf(" settings file (%zu bytes)\n", settings::kSettingsFileSize);
  // Every save run writes to the same path, so the loads below read the file that the last save
  // left.
  std::printf(
      "  %-44s %9.3f ms\n", "SaveSettingsFile (with flush to disk)",
      1e3 * MedianSeconds(reps, [&] { return settings::SaveSettingsFile(*s, vks, prompter); }));
  std::printf(
      "  %-44s %9.3f ms\n", "LoadSettingsFile",
      1e3 * MedianSeconds(reps, [&] { return settings::LoadSettingsFile(*s, vks, prompter); }));

  // The error_code overloads keep cleanup from throwing if a file is already gone.
  std::error_code ec;
  fs::remove(file, ec);
  fs::remove(vks, ec);
  return 0;
}
