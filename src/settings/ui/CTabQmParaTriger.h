// The trigger page of the settings dialog with its condition, action and
// history dialogs.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <array>
#include <functional>
#include <string>

#include "platform/Prompter.h"
#include "settings/MeasurementSettings.h"
#include "settings/TriggerRules.h"

namespace lmr::ui {

// Edits a character-match pattern (cells, masks, ranges) in the data-input
// dialog; false when cancelled.
using PatternEditor = std::function<bool(QWidget* parent, settings::TriggerSetting& trigger)>;
// The text of transmit entry n (1..50).
using EntryTextFn = std::function<std::string(int n)>;

// What the trigger dialogs need to know of the record around the trigger.
struct TriggerContext {
  // Chooses the line-change widgets: the 10A model gets rise and fall boxes for six lines, other
  // models get a combo for each of ten lines. It also selects the action list.
  int32_t model = settings::kModel12A;
  // Used with the model to decide which of the ten lines are shown.
  int32_t lineInterface = settings::kRs232c;
  // Label texts for the ten lines; they are trimmed before use.
  std::array<std::string, 10> lineNames;
  // When true, the pattern button's text is shown in hex.
  bool hexView = false;
  // When empty, the pattern button does nothing.
  PatternEditor editPattern;
  // When empty, the action dialog leaves the send-text label blank.
  EntryTextFn entryText;
};

// Edits the condition of one trigger through a ConditionForm. The given trigger is kept unchanged
// so that OK rebuilds the result from it.
class CQmParaTriggerCond : public QDialog {
  Q_OBJECT
 public:
  CQmParaTriggerCond(const settings::TriggerSetting& trigger, const TriggerContext& context,
                     platform::Prompter& prompter, QWidget* parent = nullptr);
  // The trigger with what OK stored.
  const settings::TriggerSetting& Result() const { return result_; }
  QComboBox* Kind() const { return kind_; }
  // Only conditions 3 to 5 have an edit; other indices give null.
  QLineEdit* ValueEdit(int condition) const { return values_[condition]; }
  QComboBox* LineCombo(int line) const { return lineCombos_[line]; }
  QCheckBox* EdgeBox(int line, bool rising) const { return (rising ? rising_ : falling_)[line]; }
  void accept() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SyncForm();
  void ShowKind();
  void ShowPattern();
  // Never modified: each OK and each Enter probe starts from a copy of it, and switching kind
  // passes it to Select.
  settings::TriggerSetting original_;
  settings::TriggerSetting result_;
  // The working state shared between the widgets and Apply.
  settings::ConditionForm form_;
  // Held by value, so the dialog does not depend on the caller's context staying alive.
  TriggerContext context_;
  platform::Prompter& prompter_;
  QComboBox* kind_;
  QStackedWidget* pages_;
  QPushButton* pattern_;
  QCheckBox* sd_;
  QCheckBox* rd_;
  std::array<QCheckBox*, 7> errors_{};
  std::array<QComboBox*, 10> lineCombos_{};
  std::array<QCheckBox*, 6> rising_{};
  std::array<QCheckBox*, 6> falling_{};
  std::array<QLineEdit*, 6> values_{};
};

// Edits the action of one trigger. Combo item data hold action codes, and those codes index the
// ten pages.
class CQmParaTriggerAction : public QDialog {
  Q_OBJECT
 public:
  CQmParaTriggerAction(const settings::TriggerSetting& trigger, const TriggerContext& context,
                       platform::Prompter& prompter, QWidget* parent = nullptr);
  const settings::TriggerSetting& Result() const { return result_; }
  QComboBox* Kind() const { return kind_; }
  // Null where the action's page has no such edit; pages 0 and 1 have none.
  QLineEdit* Edit(int action, int which) const { return edits_[action][which]; }
  // Set only for actions 6 to 9.
  QButtonGroup* Choices(int action) const { return radios_[action]; }
  void accept() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SyncForm();
  void ShowForm();
  void ShowEntry();
  settings::TriggerSetting original_;
  settings::TriggerSetting result_;
  settings::ActionForm form_;
  TriggerContext context_;
  platform::Prompter& prompter_;
  QComboBox* kind_;
  QStackedWidget* pages_;
  std::array<std::array<QLineEdit*, 2>, 10> edits_{};
  std::array<QButtonGroup*, 10> radios_{};
  // Built only with page 4 and null otherwise.
  QLabel* entry_ = nullptr;
};

// Edits the history part of a trigger. No original is kept: result_ starts as the given trigger
// and OK applies the form onto it.
class CQmParaTriHistory : public QDialog {
  Q_OBJECT
 public:
  CQmParaTriHistory(const settings::TriggerSetting& trigger, platform::Prompter& prompter,
                    QWidget* parent = nullptr);
  const settings::TriggerSetting& Result() const { return result_; }
  QCheckBox* Enabled() const { return enabled_; }
  QButtonGroup* Extra() const { return extra_; }
  QLineEdit* Number() const { return number_; }
  void accept() override;

 private:
  void UpdateEnabled();
  settings::TriggerSetting result_;
  platform::Prompter& prompter_;
  QCheckBox* enabled_;
  QButtonGroup* extra_;
  QLineEdit* number_;
};

// Eight rows, each with an enable box and condition, action and history buttons, over a trigger
// array the caller owns.
class CTabQmParaTriger : public QWidget {
  Q_OBJECT
 public:
  CTabQmParaTriger(platform::Prompter& prompter, QWidget* parent = nullptr);
  // The page edits `triggers` in place (the dialog's page copy).
  void Load(std::array<settings::TriggerSetting, settings::kTriggerCount>* triggers,
            const TriggerContext& context);
  // Rewrites every row from the array; does nothing before Load.
  void Refresh();
  QCheckBox* EnabledBox(int i) const { return enabled_[i]; }
  QPushButton* ConditionButton(int i) const { return condition_[i]; }
  QPushButton* ActionButton(int i) const { return action_[i]; }
  QPushButton* HistoryButton(int i) const { return history_[i]; }
  // Called after any trigger changed (the logic page shows a trigger's condition).
  std::function<void()> onChange;
  // Dialogs are opened through this so tests can drive them; returns the
  // dialog's exec() result.
  std::function<int(QDialog&)> runDialog = [](QDialog& d) { return d.exec(); };

 private:
  void OpenCondition(int i);
  void OpenAction(int i);
  void OpenHistory(int i);
  platform::Prompter& prompter_;
  // Null until Load; until then all boxes and buttons leave the data untouched.
  std::array<settings::TriggerSetting, settings::kTriggerCount>* triggers_ = nullptr;
  TriggerContext context_;
  std::array<QCheckBox*, 8> enabled_{};
  std::array<QPushButton*, 8> condition_{};
  std::array<QPushButton*, 8> action_{};
  std::array<QPushButton*, 8> history_{};
};

}  // namespace lmr::ui
