// The window system's side of the platform seam: message boxes and the wait
// cursor, the QSettings profile, and a progress bar as a progress display.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QWidget>
#include <functional>

#include "platform/OptionsStore.h"
#include "platform/Progress.h"
#include "platform/Prompter.h"

namespace lmr::ui {

inline QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
inline std::string S(const QString& text) { return text.toStdString(); }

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
// window thread; the worker does not wait for them.
class UiThreadPrompter final : public platform::Prompter {
 public:
  explicit UiThreadPrompter(platform::Prompter& target) : target_(target) {}
  platform::Answer Message(const std::string& text, const std::string& caption, platform::Icon icon,
                           platform::Buttons buttons) override;
  void Busy(bool) override {}
  void Pump() override {}

 private:
  platform::Prompter& target_;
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

// A progress bar shown while work runs.
class BarProgress final : public platform::Progress {
 public:
  explicit BarProgress(QProgressBar* bar) : bar_(bar) {}
  void SetRange(int low, int high) override;
  void SetPosition(int pos) override;
  void SetText(const std::string& text) override;
  void Show(bool visible) override;

 private:
  QPointer<QProgressBar> bar_;
};

// A progress bar fed from the link worker: every change is queued to the
// window thread, and changes arriving after the bar has gone are dropped.
class QueuedBarProgress final : public platform::Progress {
 public:
  explicit QueuedBarProgress(QProgressBar* bar) : bar_(bar) {}
  void SetRange(int low, int high) override;
  void SetPosition(int pos) override;
  void SetText(const std::string& text) override;
  void Show(bool visible) override;

 private:
  void Queue(std::function<void(BarProgress&)> change);
  QPointer<QProgressBar> bar_;
};

}  // namespace lmr::ui
