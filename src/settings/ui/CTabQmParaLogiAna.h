// The logic-analyzer page of the settings dialog.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <array>
#include <functional>

#include "settings/LogicPage.h"

namespace lmr::ui {

class CTabQmParaLogiAna : public QWidget {
  Q_OBJECT
 public:
  explicit CTabQmParaLogiAna(QWidget* parent = nullptr);
  void Load(const settings::LogicPage& page);
  void Sync(settings::LogicPage& page) const;
  // Shows the "現在値" of the chosen source again (after a trigger changed).
  void RefreshCurrent();
  // The "現在値" text of the chosen trigger source, from the trigger page's records.
  std::function<std::string(int source)> sourceText;
  QComboBox* Source() const { return source_; }
  QLabel* Current() const { return current_; }
  QLineEdit* CountEdit() const { return count_; }
  QComboBox* Line(int slot) const { return lines_[slot]; }

 private:
  QCheckBox* enabled_;
  QComboBox* rate_;
  QComboBox* range_;
  QComboBox* source_;
  QLineEdit* count_;
  QLabel* current_;
  std::array<QComboBox*, settings::kLineCount> lines_{};
  std::array<QLabel*, settings::kLineCount> labels_{};
};

}  // namespace lmr::ui
