// Message boxes, the wait cursor and the QSettings profile.
#include "app/ui/QtPlatform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <climits>
#include <memory>

namespace lmr::ui {

// The box is only built, not shown; `parent` owns it, and Icon::None leaves Qt's default of no
// icon.
QMessageBox* NewMessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                           platform::Icon icon, platform::Buttons buttons) {
  auto* box = new QMessageBox(parent);
  box->setWindowTitle(Q(caption));
  box->setText(Q(text));
  switch (icon) {
    case platform::Icon::Information:
      box->setIcon(QMessageBox::Information);
      break;
    case platform::Icon::Warning:
      box->setIcon(QMessageBox::Warning);
      break;
    case platform::Icon::Error:
      box->setIcon(QMessageBox::Critical);
      break;
    case platform::Icon::Question:
      box->setIcon(QMessageBox::Question);
      break;
    case platform::Icon::None:
      break;
  }
  // Qt's own button labels are replaced with Japanese ones; the "&Y" and "&N" let Alt+Y and Alt+N
  // press the yes and no buttons.
  switch (buttons) {
    case platform::Buttons::Ok:
      box->setStandardButtons(QMessageBox::Ok);
      break;
    case platform::Buttons::OkCancel:
      box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box->button(QMessageBox::Cancel)->setText("キャンセル");
      break;
    case platform::Buttons::YesNo:
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box->button(QMessageBox::Yes)->setText("はい(&Y)");
      box->button(QMessageBox::No)->setText("いいえ(&N)");
      break;
    case platform::Buttons::YesNoCancel:
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      box->button(QMessageBox::Yes)->setText("はい(&Y)");
      box->button(QMessageBox::No)->setText("いいえ(&N)");
      box->button(QMessageBox::Cancel)->setText("キャンセル");
      break;
  }
  return box;
}

platform::Answer QtPrompter::Message(const std::string& text, const std::string& caption,
                                     platform::Icon icon, platform::Buttons buttons) {
  // The unique_ptr deletes the box when Message returns, so boxes do not pile up among the
  // parent's children, one per question.
  const std::unique_ptr<QMessageBox> box(NewMessageBox(parent_, text, caption, icon, buttons));
  // A wait cursor must not hide the question's buttons.
  const bool busy = QApplication::overrideCursor() != nullptr;
  // Qt keeps override cursors on a stack: the arrow is pushed over the wait cursor here and popped
  // after exec, which brings the wait cursor back.
  if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
  int result = box->exec();
  if (busy) QApplication::restoreOverrideCursor();
  // Ok and every result not listed here come back as Answer::Ok.
  switch (result) {
    case QMessageBox::Cancel:
      return platform::Answer::Cancel;
    case QMessageBox::Yes:
      return platform::Answer::Yes;
    case QMessageBox::No:
      return platform::Answer::No;
    default:
      return platform::Answer::Ok;
  }
}

// Each Busy(true) pushes another wait cursor, so nested calls need as many Busy(false); a
// Busy(false) with nothing on the stack does nothing.
void QtPrompter::Busy(bool on) {
  if (on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (QApplication::overrideCursor() != nullptr) {
    QApplication::restoreOverrideCursor();
  }
}

// Handles pending events for at most 5 ms, so a long task on the window thread can keep the window
// painting by calling it now and then.
void QtPrompter::Pump() { QApplication::processEvents(QEventLoop::AllEvents, 5); }

platform::Answer UiThreadPrompter::Message(const std::string& text, const std::string& caption,
                                           platform::Icon icon, platform::Buttons buttons) {
  // On the window thread the question is asked at once and its real answer returned; from any
  // other thread the text and caption are copied into the posted call, since the caller's strings
  // may be gone when it runs, and the caller gets Ok without waiting.
  if (queue_.OnWindowThread()) return target_.Message(text, caption, icon, buttons);
  queue_.Post([target = &target_, text, caption, icon] { target->Message(text, caption, icon); });
  return platform::Answer::Ok;
}

namespace {
// Every key lives in the settings group: a `key` of "x" is stored as "Settings/x".
QString KeyOf(const std::string& key) { return QString(kSettingsGroup) + "/" + Q(key); }
}  // namespace

// Each call opens the profile afresh, so a value written through any store object is seen here. An
// absent key gives nullopt, leaving the caller to keep its default.
std::optional<int64_t> QSettingsOptionsStore::ReadInt(const std::string& key) {
  QSettings profile(kOrganisation, kApplication);
  QVariant v = profile.value(KeyOf(key));
  if (!v.isValid()) return std::nullopt;
  bool ok = false;
  qlonglong n = v.toLongLong(&ok);
  // A value that is not a number is treated like any other out-of-range value.
  if (!ok) return INT64_MIN;
  return n;
}

void QSettingsOptionsStore::WriteInt(const std::string& key, int64_t value) {
  QSettings profile(kOrganisation, kApplication);
  profile.setValue(KeyOf(key), static_cast<qlonglong>(value));
}

std::optional<std::string> QSettingsOptionsStore::ReadString(const std::string& key) {
  QSettings profile(kOrganisation, kApplication);
  QVariant v = profile.value(KeyOf(key));
  // Only an absent key gives nullopt; a present one is returned whatever its text.
  if (!v.isValid()) return std::nullopt;
  return S(v.toString());
}

void QSettingsOptionsStore::WriteString(const std::string& key, const std::string& value) {
  QSettings profile(kOrganisation, kApplication);
  profile.setValue(KeyOf(key), Q(value));
}

}  // namespace lmr::ui
