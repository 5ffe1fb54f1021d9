// The timer and counter pages.
#include "settings/ui/CTabQmParaTimer.h"

#include <QGridLayout>

#include "settings/ui/PageWidgets.h"
#include "ui/QtText.h"

namespace lmr::ui {

// Lays out a header row at grid row 0 and one row per timer at rows 1 to 4, with columns for the
// set-value edit, the current value, the unit combo and the auto-start box.
CTabQmParaTimer::CTabQmParaTimer(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("設定値"), 0, 1);
  grid->addWidget(new QLabel("現在値"), 0, 2);
  grid->addWidget(new QLabel("単位"), 0, 3);
  grid->addWidget(new QLabel("自動起動"), 0, 4);
  for (int k = 0; k < 4; ++k) {
    grid->addWidget(new QLabel(QString("タイマー%1").arg(k + 1)), k + 1, 0);
    set_[k] = NewEdit(this, QString("timer%1").arg(k + 1));
    current_[k] = new QLabel(this);
    // A fixed-pitch font keeps the current values lined up from row to row.
    current_[k]->setFont(QFont("monospace"));
    unit_[k] = NewCombo(this, QString("unit%1").arg(k + 1));
    auto_[k] = new QCheckBox("有効", this);
    grid->addWidget(set_[k], k + 1, 1);
    grid->addWidget(current_[k], k + 1, 2);
    grid->addWidget(unit_[k], k + 1, 3);
    grid->addWidget(auto_[k], k + 1, 4);
  }
  // Stretching the empty row 5 and column 5 keeps the four rows packed at the top left as the page
  // grows.
  grid->setRowStretch(5, 1);
  grid->setColumnStretch(5, 1);
}

void CTabQmParaTimer::Load(const settings::TimerPage& p) {
  for (int k = 0; k < 4; ++k) {
    set_[k]->setText(Q(p.setValues[k]));
    // Current values go only into labels, and Sync never reads them back, so they are shown but
    // never saved from here.
    current_[k]->setText(Q(p.current[k]));
    // The stored unit index selects the combo item, and Sync writes the selected index back
    // unchanged.
    FillCombo(unit_[k], settings::TimerPage::UnitItems(), p.units[k]);
    auto_[k]->setChecked(p.autoStart[k]);
  }
}

void CTabQmParaTimer::Sync(settings::TimerPage& p) const {
  for (int k = 0; k < 4; ++k) {
    p.setValues[k] = S(set_[k]->text());
    p.units[k] = unit_[k]->currentIndex();
    p.autoStart[k] = auto_[k]->isChecked();
  }
}

CTabQmParaCounter::CTabQmParaCounter(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("設定値"), 0, 1);
  grid->addWidget(new QLabel("現在値"), 0, 2);
  grid->addWidget(new QLabel("開始時\nリセット"), 0, 3);
  for (int k = 0; k < 4; ++k) {
    grid->addWidget(new QLabel(QString("カウンタ%1").arg(k + 1)), k + 1, 0);
    set_[k] = NewEdit(this, QString("counter%1").arg(k + 1));
    current_[k] = new QLabel(this);
    current_[k]->setFont(QFont("monospace"));
    reset_at_start_[k] = new QCheckBox("有効", this);
    reset_[k] = new QPushButton("ﾘｾｯﾄ", this);
    reset_[k]->setObjectName(QString("reset%1").arg(k + 1));
    // With auto-default off, the button does not become the dialog's default button when it gets
    // focus.
    reset_[k]->setAutoDefault(false);
    grid->addWidget(set_[k], k + 1, 1);
    grid->addWidget(current_[k], k + 1, 2);
    grid->addWidget(reset_at_start_[k], k + 1, 3);
    grid->addWidget(reset_[k], k + 1, 4);
    // The lambda captures k by value, so each button reports its own counter index 0..3; with no
    // onReset set, a click does nothing.
    connect(reset_[k], &QPushButton::clicked, this, [this, k] {
      if (onReset) onReset(k);
    });
  }
  grid->setRowStretch(5, 1);
  grid->setColumnStretch(5, 1);
}

void CTabQmParaCounter::EnableReset(bool on) {
  // All four buttons are switched together; there is no per-counter control.
  for (auto* b : reset_) b->setEnabled(on);
}

void CTabQmParaCounter::Load(const settings::CounterPage& p) {
  for (int k = 0; k < 4; ++k) {
    set_[k]->setText(Q(p.setValues[k]));
    current_[k]->setText(Q(p.current[k]));
    reset_at_start_[k]->setChecked(p.resetAtStart[k]);
  }
}

// Only set values and reset-at-start flags go back to the page; the current values are left alone.
void CTabQmParaCounter::Sync(settings::CounterPage& p) const {
  for (int k = 0; k < 4; ++k) {
    p.setValues[k] = S(set_[k]->text());
    p.resetAtStart[k] = reset_at_start_[k]->isChecked();
  }
}

}  // namespace lmr::ui
