// The overwrite question of the stored-file dialog.
#include "link/ui/CSaveDig.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lmr::ui {

CSaveDig::CSaveDig(const std::string& name, QWidget* parent) : QDialog(parent) {
  setWindowTitle("保存");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("同一ファイル名が存在します、上書きしますか？", this));
  layout->addWidget(new QLabel("ファイル名：" + QString::fromStdString(name), this));
  same_ = new QCheckBox("以降も同じ処理を行う", this);
  layout->addWidget(same_);
  auto* buttons = new QHBoxLayout;
  auto* overwrite = new QPushButton("上書き", this);
  auto* skip = new QPushButton("スキップ", this);
  auto* cancel = new QPushButton("キャンセル", this);
  buttons->addWidget(overwrite);
  buttons->addWidget(skip);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // Overwrite is the default button, so Enter answers with it.
  overwrite->setDefault(true);
  using link::OverwriteAnswer;
  connect(overwrite, &QPushButton::clicked, this, [this] { Press(OverwriteAnswer::Overwrite); });
  connect(skip, &QPushButton::clicked, this, [this] { Press(OverwriteAnswer::Skip); });
  connect(cancel, &QPushButton::clicked, this, [this] { Press(OverwriteAnswer::Cancel); });
}

void CSaveDig::Press(link::OverwriteAnswer button) {
  using link::OverwriteAnswer;
  const bool all = same_->isChecked();
  // The check box turns Overwrite into OverwriteAll and Skip into SkipAll, but it has no effect on
  // Cancel.
  answer_ = button == OverwriteAnswer::Overwrite && all ? OverwriteAnswer::OverwriteAll
            : button == OverwriteAnswer::Skip && all    ? OverwriteAnswer::SkipAll
                                                        : button;
  // Cancel ends exec with reject and the other two end it with accept; either way the caller reads
  // Answer() once exec returns.
  if (button == OverwriteAnswer::Cancel)
    reject();
  else
    accept();
}

}  // namespace lmr::ui
