// The timer and counter pages of the settings dialog.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>

#include "settings/CountingPages.h"

namespace lmr::ui {

// Four timer rows, loaded from and synced back to a settings::TimerPage by index 0..3.
class CTabQmParaTimer : public QWidget {
  Q_OBJECT
 public:
  explicit CTabQmParaTimer(QWidget* parent = nullptr);
  void Load(const settings::TimerPage& page);
  void Sync(settings::TimerPage& page) const;
  // k must be 0..3; there is no range check.
  QLineEdit* SetEdit(int k) const { return set_[k]; }

 private:
  // Each pointer array starts null and is filled by the constructor.
  std::array<QLineEdit*, 4> set_{};
  std::array<QLabel*, 4> current_{};
  std::array<QComboBox*, 4> unit_{};
  std::array<QCheckBox*, 4> auto_{};
};

// Four counter rows like the timer page, plus a reset button per row that calls onReset with the
// row index.
class CTabQmParaCounter : public QWidget {
  Q_OBJECT
 public:
  explicit CTabQmParaCounter(QWidget* parent = nullptr);
  void Load(const settings::CounterPage& page);
  void Sync(settings::CounterPage& page) const;
  QLineEdit* SetEdit(int k) const { return set_[k]; }
  // Takes the same 0..3 index as SetEdit, unchecked.
  QPushButton* ResetButton(int k) const { return reset_[k]; }
  void EnableReset(bool on);
  // "ﾘｾｯﾄ" of counter k (0..3).
  std::function<void(int)> onReset;

 private:
  std::array<QLineEdit*, 4> set_{};
  std::array<QLabel*, 4> current_{};
  std::array<QCheckBox*, 4> reset_at_start_{};
  std::array<QPushButton*, 4> reset_{};
};

}  // namespace lmr::ui
