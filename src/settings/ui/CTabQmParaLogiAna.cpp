// The logic-analyzer page.
#include "settings/ui/CTabQmParaLogiAna.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "settings/ui/PageWidgets.h"
#include "ui/QtText.h"

namespace lmr::ui {

CTabQmParaLogiAna::CTabQmParaLogiAna(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  enabled_ = new QCheckBox("ロジアナ有効", this);
  enabled_->setObjectName("laEnabled");
  rate_ = NewCombo(this, "rate");
  range_ = NewCombo(this, "range");
  source_ = NewCombo(this, "source");
  count_ = NewEdit(this, "triggerCount");
  current_ = new QLabel(this);
  current_->setObjectName("current");
  int row = 0;
  grid->addWidget(enabled_, row++, 0, 1, 2);
  AddRow(grid, row, "サンプリング周波数", rate_);
  AddRow(grid, row, "サンプリング範囲", range_);
  AddRow(grid, row, "トリガー", source_);
  grid->addWidget(new QLabel("現在値"), row, 0);
  grid->addWidget(current_, row++, 1);
  AddRow(grid, row, "トリガー一致回数", count_);
  grid->setColumnStretch(2, 1);

  auto* group = new QGroupBox("専用トリガー", this);
  auto* lines = new QGridLayout(group);
  // Slots fill six rows per column pair: slot 7 sits at row 1 with its label in column 2 and combo
  // in column 3.
  for (int slot = 0; slot < settings::kLineCount; ++slot) {
    labels_[slot] = new QLabel(group);
    lines_[slot] = NewCombo(group, QString("laLine%1").arg(slot));
    lines->addWidget(labels_[slot], (slot % 6) , (slot / 6) * 2);
    lines->addWidget(lines_[slot], (slot % 6), (slot / 6) * 2 + 1);
  }
  layout->addWidget(group);
  layout->addStretch(1);
  // currentIndexChanged also fires when Load refills the combo, so the current value follows
  // programmatic changes too.
  connect(source_, &QComboBox::currentIndexChanged, this, [this] { RefreshCurrent(); });
}

void CTabQmParaLogiAna::RefreshCurrent() {
  // Empty until sourceText is set; the settings dialog sets it to read its trigger page.
  current_->setText(sourceText ? Q(sourceText(source_->currentIndex())) : QString());
}

void CTabQmParaLogiAna::Load(const settings::LogicPage& p) {
  enabled_->setChecked(p.enabled);
  FillCombo(rate_, p.rateItems, p.rate);
  FillCombo(range_, p.rangeItems, p.range);
  FillCombo(source_, p.sourceItems, p.source);
  count_->setText(Q(p.triggerCount));
  RefreshCurrent();
  for (int slot = 0; slot < settings::kLineCount; ++slot) {
    FillCombo(lines_[slot], p.lineItems, p.lines[slot]);
    labels_[slot]->setText(Q(p.lineNames[slot]));
    // Hidden slots are still filled, keep their index and are synced back.
    lines_[slot]->setVisible(p.lineShown[slot]);
    labels_[slot]->setVisible(p.lineShown[slot]);
  }
}

void CTabQmParaLogiAna::Sync(settings::LogicPage& p) const {
  p.enabled = enabled_->isChecked();
  p.rate = rate_->currentIndex();
  p.range = range_->currentIndex();
  p.source = source_->currentIndex();
  p.triggerCount = S(count_->text());
  // Every slot is copied back, hidden ones included; line names and visibility stay as the page
  // holds them.
  for (int slot = 0; slot < settings::kLineCount; ++slot) p.lines[slot] = lines_[slot]->currentIndex();
}

}  // namespace lmr::ui
