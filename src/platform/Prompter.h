// The user-facing services that core code needs from the window system: modal
// messages, the wait cursor and dispatching pending window events between steps.
#pragma once

#include <string>

namespace lmr::platform {

enum class Icon { None, Information, Warning, Error, Question };

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };

enum class Answer { Ok, Cancel, Yes, No };

class Prompter {
public:
  virtual ~Prompter() = default;
  // A modal message box. Texts are UTF-8.
  virtual Answer Message(const std::string& text, const std::string& caption, Icon icon,
                         Buttons buttons = Buttons::Ok) = 0;
  // Wait cursor on or off.
  virtual void Busy(bool on) = 0;
  // Dispatch pending window events; called between the steps of long exchanges.
  virtual void Pump() = 0;
};

// Answers every message with Ok and shows nothing: for work whose messages
// another step shows, or that has no one to show them to.
class DiscardingPrompter final : public Prompter {
public:
  Answer Message(const std::string&, const std::string&, Icon, Buttons) override {
    return Answer::Ok;
  }
  void Busy(bool) override {}
  void Pump() override {}
};

// Captions used by the program's messages.
inline constexpr const char* kCaptionConfirm = "確認";
inline constexpr const char* kCaptionError = "Error";

// Keeps the wait cursor on for a scope.
class BusyScope {
public:
  explicit BusyScope(Prompter& p) : p_(p) { p_.Busy(true); }
  ~BusyScope() { p_.Busy(false); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

private:
  Prompter& p_;
};

}  // namespace lmr::platform
