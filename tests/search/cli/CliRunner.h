// Runs the built lumarest-cli as a script would and writes capture files for
// it from records built in the store.
#pragma once

#include <string>
#include <vector>

#include "capture/CaptureFile.h"
#include "search/RecordFixture.h"
#include "support/Doubles.h"
#include "support/Process.h"

namespace lmr::test {

class CliRunner {
 public:
  ProcessResult Run(const std::vector<std::string>& args) { return RunProcess(LMR_CLI_PATH, args); }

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
