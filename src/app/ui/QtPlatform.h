// The window system's side of the platform seam: message boxes and the wait
// cursor, and the QSettings profile.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "platform/OptionsStore.h"
#include "platform/Prompter.h"
#include "ui/QtText.h"
#include "ui/WindowQueue.h"

namespace lmr::ui {

// The message box a message is shown in (not yet shown, owned by `parent`).
QMessageBox* NewMessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                           platform::Icon icon, platform::Buttons buttons);

class QtPrompter final : public platform::Prompter {
 public:
  explicit QtPrompter(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  platform::Answer Message(const std::string& text, const std::string& caption, platform::Icon icon,
                           platform::Buttons buttons) override;
  void Busy(bool on) override;
  void Pump() override;

 private:
  QPointer<QWidget> parent_;
};

// Messages from worker threads (the automatic save) are shown later on the
// window thread; the worker does not wait for them. Made on the window
// thread; messages still on their way when it goes are not shown.
class UiThreadPrompter final : public platform::Prompter {
 public:
  explicit UiThreadPrompter(platform::Prompter& target) : target_(target) {}
  platform::Answer Message(const std::string& text, const std::string& caption, platform::Icon icon,
                           platform::Buttons buttons) override;
  void Busy(bool) override {}
  void Pump() override {}

 private:
  platform::Prompter& target_;
  WindowQueue queue_;
};

// The profile under organisation "VornakLMR", application "Lumarest", group
// "Settings".
class QSettingsOptionsStore final : public platform::OptionsStore {
 public:
  std::optional<int64_t> ReadInt(const std::string& key) override;
  void WriteInt(const std::string& key, int64_t value) override;
  std::optional<std::string> ReadString(const std::string& key) override;
  void WriteString(const std::string& key, const std::string& value) override;
};

inline constexpr const char* kOrganisation = "VornakLMR";
inline constexpr const char* kApplication = "Lumarest";
inline constexpr const char* kSettingsGroup = "Settings";

}  // namespace lmr::ui
