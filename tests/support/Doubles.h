// Test doubles of the platform seam: a prompter that records messages and
// answers from a script, a manual clock, a recording progress display, a
// temporary folder that removes itself, and reading a whole file.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Progress.h"
#include "platform/Prompter.h"

namespace lmr::test {

struct RecordedMessage {
  std::string text;
  std::string caption;
  platform::Icon icon;
  platform::Buttons buttons;
};

class ScriptedPrompter final : public platform::Prompter {
public:
  platform::Answer Message(const std::string& text, const std::string& caption,
                           platform::Icon icon, platform::Buttons buttons) override;
  void Busy(bool on) override;
  void Pump() override;

  // Answers given in order; when empty, Ok (or Yes for yes/no questions).
  std::deque<platform::Answer> answers;
  std::vector<RecordedMessage> messages;
  int busyDepth = 0;
  int busyCalls = 0;
  int pumps = 0;
  // Called on every Pump(), e.g. to advance a manual clock.
  std::function<void()> onPump;

  std::vector<std::string> Texts() const;
};

class ManualClock final : public platform::Clock {
public:
  uint32_t NowMs() override { return now; }
  // Sleeping advances the clock instead of waiting.
  void SleepMs(uint32_t ms) override { now += ms; }
  void Advance(uint32_t ms) { now += ms; }
  uint32_t now = 1000;
};

class RecordingProgress final : public platform::Progress {
public:
  void SetRange(int low, int high) override;
  void SetPosition(int pos) override;
  void SetText(const std::string& text) override { texts.push_back(text); }
  void Show(bool visible) override { shown = visible; }

  int low = 0;
  int high = 0;
  std::vector<int> positions;
  std::vector<std::string> texts;
  bool shown = false;
};

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

// The bytes of a file; empty when it cannot be read.
std::string ReadWhole(const std::filesystem::path& file);

}  // namespace lmr::test
