// The model selection dialog "機種選択": three buttons (QM-10A, QM-12A, QM-32A)
// and a confirmation before a change that resets the measurement settings.
#pragma once

#include <QButtonGroup>
#include <QDialog>
#include <QRadioButton>

#include "platform/Prompter.h"

namespace lmr::ui {

class CModelSelectDlg : public QDialog {
  Q_OBJECT
 public:
  CModelSelectDlg(int32_t model, platform::Prompter& prompter, QWidget* parent = nullptr);

  int Selection() const { return group_->checkedId(); }
  int InitialSelection() const { return initialSelection_; }
  int32_t ChosenModel() const { return chosenModel_; }
  QRadioButton* Button(int index) const;

 public Q_SLOTS:
  void accept() override;

 private:
  platform::Prompter& prompter_;
  QButtonGroup* group_;
  int initialSelection_;
  int32_t chosenModel_;
};

}  // namespace lmr::ui
