// The command-line tool's prompter: every message goes to standard error, and
// a question that nobody can answer is declined.
#pragma once

#include <string>

#include "Commands.h"
#include "platform/Prompter.h"

namespace lmr::cli {

class StderrPrompter final : public platform::Prompter {
 public:
  platform::Answer Message(const std::string& text, const std::string&, platform::Icon,
                           platform::Buttons buttons) override {
    Complain(text);
    if (buttons == platform::Buttons::Ok) return platform::Answer::Ok;
    return buttons == platform::Buttons::OkCancel ? platform::Answer::Cancel : platform::Answer::No;
  }
  void Busy(bool) override {}
  void Pump() override {}
};

}  // namespace lmr::cli
