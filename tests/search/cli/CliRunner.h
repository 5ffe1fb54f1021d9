// Runs the built lumarest-cli as a script would and writes capture files for
// it from records built in the store.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture/CaptureFile.h"
#include "search/RecordFixture.h"
#include "support/Doubles.h"

namespace lmr::test {

struct CliResult {
  int code = -1;
  std::string out;
  std::string err;
};

inline std::string ReadWhole(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

class CliRunner {
 public:
  CliResult Run(const std::vector<std::string>& args) {
    auto quote = [](const std::string& s) {
      std::string q = "'";
      for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
      return q + "'";
    };
    std::string cmd = quote(LMR_CLI_PATH);
    for (const auto& a : args) cmd += " " + quote(a);
    const auto errFile = dir / "stderr.txt";
    cmd += " 2>" + quote(errFile.string());
    CliResult r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = ReadWhole(errFile);
    return r;
  }

  // Writes the store's records under `setup` as capture file `name`.
  template <typename Setup>
  std::string WriteCapture(const std::string& name, const std::vector<uint32_t>& codes,
                           Setup&& setup) {
    StoreFixture store;
    store.Load(codes);
    setup(store.info.settings);
    store.info.saveFirst = store.info.first;
    store.info.saveLast = store.info.last;
    ScriptedPrompter prompter;
    auto path = dir / name;
    EXPECT_TRUE(capture::WriteCaptureFile(path, store.info, prompter));
    return path.string();
  }
  std::string WriteCapture(const std::string& name, const std::vector<uint32_t>& codes) {
    return WriteCapture(name, codes, [](settings::MeasurementSettings&) {});
  }

  TempDir dir;
};

}  // namespace lmr::test
