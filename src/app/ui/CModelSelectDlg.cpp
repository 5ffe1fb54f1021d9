// The model selection dialog.
#include "app/ui/CModelSelectDlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ModelSelection.h"

namespace lmr::ui {

// The button ids are the indexes into the name list, 0 to 2, so initialSelection_ and Selection()
// use one numbering; chosenModel_ starts as the given model and keeps it until accept() runs.
CModelSelectDlg::CModelSelectDlg(int32_t model, platform::Prompter& prompter, QWidget* parent)
    : QDialog(parent),
      prompter_(prompter),
      group_(new QButtonGroup(this)),
      initialSelection_(app::SelectionForModel(model)),
      chosenModel_(model) {
  setWindowTitle("機種選択");
  auto* box = new QGroupBox(this);
  auto* column = new QVBoxLayout(box);
  const char* names[] = {"QM-10A", "QM-12A", "QM-32A"};
  for (int i = 0; i < 3; ++i) {
    auto* radio = new QRadioButton(names[i], box);
    group_->addButton(radio, i);
    column->addWidget(radio);
  }
  // With a model that has no button nothing is selected at first.
  group_->setExclusive(true);
  // group_->button would return null for a negative selection, so no button is touched then.
  if (initialSelection_ >= 0) group_->button(initialSelection_)->setChecked(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText("OK");
  buttons->button(QDialogButtonBox::Cancel)->setText("キャンセル");
  connect(buttons, &QDialogButtonBox::accepted, this, &CModelSelectDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CModelSelectDlg::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
  layout->addWidget(buttons);
  // The height follows the contents, the width is at least 240 pixels, and the fixed size keeps
  // the user from resizing.
  setFixedSize(sizeHint().expandedTo(QSize(240, 0)));
}

QRadioButton* CModelSelectDlg::Button(int index) const {
  return qobject_cast<QRadioButton*>(group_->button(index));
}

// Keeping the first button closes the dialog at once; a different one closes it only when the
// prompter answers Ok, and any other answer leaves the dialog open for another choice.
// chosenModel_ is worked out first, with its current value passed along.
void CModelSelectDlg::accept() {
  const int selection = Selection();
  chosenModel_ = app::ModelForSelection(selection, chosenModel_);
  if (selection == initialSelection_) {
    QDialog::accept();
    return;
  }
  if (prompter_.Message(app::kMsgModelChange, platform::kCaptionConfirm,
                        platform::Icon::Information,
                        platform::Buttons::OkCancel) == platform::Answer::Ok) {
    QDialog::accept();
  }
}

}  // namespace lmr::ui
