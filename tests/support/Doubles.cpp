// Test doubles of the platform seam.
#include "support/Doubles.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lmr::test {

platform::Answer ScriptedPrompter::Message(const std::string& text, const std::string& caption,
                                           platform::Icon icon, platform::Buttons buttons) {
  // Every message is recorded, including those answered from the script, so Texts() lists them all
  // in call order.
  messages.push_back({text, caption, icon, buttons});
  if (!answers.empty()) {
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
  if (buttons == platform::Buttons::YesNo || buttons == platform::Buttons::YesNoCancel)
    return platform::Answer::Yes;
  return platform::Answer::Ok;
}

void ScriptedPrompter::Busy(bool on) {
  // busyDepth counts nesting, going up on `on` and down on `off`, so a balanced run ends at 0.
  // busyCalls counts both kinds of call.
  busyDepth += on ? 1 : -1;
  ++busyCalls;
}

void ScriptedPrompter::Pump() {
  ++pumps;
  if (onPump) onPump();
}

std::vector<std::string> ScriptedPrompter::Texts() const {
  std::vector<std::string> out;
  for (const auto& m : messages) out.push_back(m.text);
  return out;
}

void RecordingProgress::SetRange(int lo, int hi) {
  low = lo;
  high = hi;
}

void RecordingProgress::SetPosition(int pos) { positions.push_back(pos); }

TempDir::TempDir() {
  // mkdtemp rewrites the XXXXXX in place, which is why it gets the string's writable buffer. On
  // failure the constructor throws, so a built TempDir always names a created folder.
  std::string tmpl = (std::filesystem::temp_directory_path() / "lmrtest_XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // This overload reports errors through `ec` instead of throwing, so the destructor never throws.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadWhole(const std::filesystem::path& file) {
  // The file is opened in binary mode so the bytes come back untranslated. If the open fails,
  // nothing is copied and the result is empty.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace lmr::test
