// The trigger page and its condition, action and history dialogs.
#include "settings/ui/CTabQmParaTriger.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QVBoxLayout>

#include "settings/ui/PageWidgets.h"
#include "ui/QtText.h"

namespace lmr::ui {

namespace {

// Builds the OK and Cancel row, wired to the dialog's accept and reject, so OK runs each dialog's
// own accept override.
QDialogButtonBox* OkCancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Cancel)->setText("キャンセル");
  buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// Return on the main keyboard and Enter on the keypad both count.
bool IsEnter(QKeyEvent* event) {
  return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// An edit with its label and unit on a grid row.
QLineEdit* EditRow(QGridLayout* grid, int row, const QString& label, const QString& unit,
                   const QString& name) {
  // The edit's parent is the widget that owns the grid.
  auto* edit = NewEdit(grid->parentWidget(), name);
  grid->addWidget(new QLabel(label), row, 0);
  grid->addWidget(edit, row, 1);
  // An empty unit adds no label and leaves column 2 of that row empty.
  if (!unit.isEmpty()) grid->addWidget(new QLabel(unit), row, 2);
  return edit;
}

// Adds one radio per text, with ids 0, 1, 2 in order, stacked in column 1 from row down; for
// example, row 1 with three texts fills rows 1, 2 and 3.
QButtonGroup* Radios(QWidget* page, QGridLayout* grid, int row,
                     std::initializer_list<const char*> texts) {
  auto* group = new QButtonGroup(page);
  int id = 0;
  for (const char* t : texts) {
    auto* r = new QRadioButton(t, page);
    group->addButton(r, id);
    grid->addWidget(r, row + id, 1);
    ++id;
  }
  return group;
}

}  // namespace

// --- condition -------------------------------------------------------------

CQmParaTriggerCond::CQmParaTriggerCond(const settings::TriggerSetting& trigger,
                                       const TriggerContext& context,
                                       platform::Prompter& prompter, QWidget* parent)
    : QDialog(parent), original_(trigger), result_(trigger), context_(context), prompter_(prompter) {
  setWindowTitle("トリガー　条件");
  // form_ holds the working copy that ShowKind later copies into the widgets.
  form_.Load(trigger);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  kind_ = NewCombo(this, "condition");
  int row = 0;
  AddRow(top, row, "条件", kind_);
  top->setColumnStretch(2, 1);
  layout->addLayout(top);
  // Pages must be added in condition order: 0 match, 1 error, 2 line change, 3 idle, 4 timer, 5
  // counter.
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_);

  // Character match.
  auto* match = new QWidget;
  auto* mg = new QGridLayout(match);
  pattern_ = new QPushButton(match);
  pattern_->setObjectName("pattern");
  pattern_->setAutoDefault(false);
  pattern_->setMinimumWidth(320);
  mg->addWidget(new QLabel("一致文字"), 0, 0);
  mg->addWidget(pattern_, 0, 1, 1, 2);
  mg->addWidget(new QLabel("有効ライン"), 1, 0);
  sd_ = new QCheckBox("SD", match);
  rd_ = new QCheckBox("RD", match);
  mg->addWidget(sd_, 1, 1);
  mg->addWidget(rd_, 1, 2);
  mg->setRowStretch(2, 1);
  pages_->addWidget(match);
  // SyncForm runs first so the editor gets the current box and line state. On success, only the
  // button text is refreshed; the edited pattern stays in form_.work.
  connect(pattern_, &QPushButton::clicked, this, [this] {
    if (!context_.editPattern) return;
    SyncForm();
    if (context_.editPattern(this, form_.work)) ShowPattern();
  });

  // Error.
  auto* error = new QWidget;
  auto* eg = new QGridLayout(error);
  // Box texts, in the same order as kBits in ShowKind and SyncForm.
  static constexpr const char* kErrorNames[] = {"PE", "FE", "PF", "BR", "OE", "SD(TXD)", "RD(RXD)"};
  eg->addWidget(new QLabel("有効エラー種類"), 0, 0);
  eg->addWidget(new QLabel("有効ライン"), 1, 0);
  for (int i = 0; i < 7; ++i) {
    errors_[i] = new QCheckBox(kErrorNames[i], error);
    // The first five boxes go in row 0, columns 1 to 5; SD(TXD) and RD(RXD) go in row 1, columns 1
    // and 2.
    eg->addWidget(errors_[i], i < 5 ? 0 : 1, 1 + (i < 5 ? i : i - 5));
  }
  eg->setRowStretch(2, 1);
  pages_->addWidget(error);

  // Control-line change.
  auto* lines = new QWidget;
  auto* lg = new QGridLayout(lines);
  auto shown = settings::TriggerLinesShown(context_.model, context_.lineInterface);
  bool edges = context_.model == settings::kModel10A;
  for (int i = 0; i < 10; ++i) {
    auto* label = new QLabel(Q(context_.lineNames[i]).trimmed(), lines);
    lg->addWidget(label, 0, i);
    label->setVisible(shown[i]);
    if (edges && i < 6) {
      rising_[i] = new QCheckBox("Ｈ↑", lines);
      falling_[i] = new QCheckBox("Ｌ↓", lines);
      rising_[i]->setChecked(trigger.lineConditions[i] & 1);
      falling_[i]->setChecked(trigger.lineConditions[i] & 2);
      lg->addWidget(rising_[i], 1, i);
      lg->addWidget(falling_[i], 2, i);
      rising_[i]->setVisible(shown[i]);
      falling_[i]->setVisible(shown[i]);
    } else if (!edges) {
      lineCombos_[i] = NewCombo(lines, QString("line%1").arg(i));
      // IndexOfCode turns the stored line code into the combo index to select.
      FillCombo(lineCombos_[i], settings::LineConditionItems(),
                settings::IndexOfCode(settings::LineConditionItems(), trigger.lineConditions[i]));
      lg->addWidget(lineCombos_[i], 1, i);
      lineCombos_[i]->setVisible(shown[i]);
      // Changing one line can change others. All ten indices are gathered, SetLineCondition
      // adjusts them for line i, and every combo is set back from the result.
      connect(lineCombos_[i], &QComboBox::activated, this, [this, i](int index) {
        std::array<uint8_t, 10> codes{};
        for (int k = 0; k < 10; ++k) codes[k] = static_cast<uint8_t>(lineCombos_[k]->currentIndex());
        settings::SetLineCondition(codes, i, static_cast<uint8_t>(index));
        for (int k = 0; k < 10; ++k) lineCombos_[k]->setCurrentIndex(codes[k]);
      });
    } else {
      label->setVisible(false);
    }
  }
  lg->setRowStretch(3, 1);
  pages_->addWidget(lines);

  // Idle, timer, counter.
  struct ValuePage {
    const char* label;
    const char* unit;
  };
  // The three value pages take stack indices 3, 4 and 5, and their edits sit in values_ at the
  // same index, so form_.condition picks its edit directly.
  const ValuePage valuePages[] = {{"アイドル時間", "×0.01秒"}, {"タイマー番号", ""},
                                  {"カウンタ番号", ""}};
  for (int k = 0; k < 3; ++k) {
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    values_[3 + k] = EditRow(g, 0, valuePages[k].label, valuePages[k].unit,
                             QString("value%1").arg(3 + k));
    g->setRowStretch(1, 1);
    g->setColumnStretch(3, 1);
    pages_->addWidget(page);
  }
  layout->addWidget(OkCancel(this));

  // The condition number is used directly as the combo index.
  FillCombo(kind_, settings::ConditionItems(), form_.condition);
  connect(kind_, &QComboBox::activated, this, [this](int index) {
    // The page being left is saved into form_ before Select, which also gets the original trigger.
    SyncForm();
    form_.Select(index, original_);
    ShowKind();
  });
  // Shows the first page and sets every widget from form_.
  ShowKind();
}

void CQmParaTriggerCond::ShowPattern() {
  pattern_->setText(Q(CellsText(form_.work.pattern, context_.hexView)));
}

void CQmParaTriggerCond::ShowKind() {
  // Out-of-range conditions show the nearest page: for example, -1 shows page 0 and 7 shows page
  // 5.
  pages_->setCurrentIndex(std::clamp(form_.condition, 0, 5));
  ShowPattern();
  // In matchLines, value 1 is SD and value 2 is RD.
  sd_->setChecked(form_.work.matchLines & 1);
  rd_->setChecked(form_.work.matchLines & 2);
  // Masks for the boxes in order PE, FE, PF, BR, OE, SD(TXD), RD(RXD); value 0x04 has no box.
  static constexpr uint8_t kBits[] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x02, 0x01};
  for (int i = 0; i < 7; ++i) errors_[i]->setChecked(form_.work.errorMask & kBits[i]);
  // Only the idle, timer and counter conditions carry a value text.
  if (form_.condition >= 3 && form_.condition <= 5) values_[form_.condition]->setText(Q(form_.value));
}

void CQmParaTriggerCond::SyncForm() {
  form_.condition = kind_->currentIndex();
  // Keeps every bit above the low two, so only SD and RD come from the boxes.
  uint8_t lines = form_.work.matchLines & ~3u;
  form_.work.matchLines = static_cast<uint8_t>(lines | (sd_->isChecked() ? 1 : 0) |
                                               (rd_->isChecked() ? 2 : 0));
  static constexpr uint8_t kBits[] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x02, 0x01};
  // Each listed bit is set or cleared on its own, so bit 0x04 of errorMask keeps whatever it held.
  for (int i = 0; i < 7; ++i) {
    if (errors_[i]->isChecked())
      form_.work.errorMask |= kBits[i];
    else
      form_.work.errorMask &= static_cast<uint8_t>(~kBits[i]);
  }
  // The model decides which widget set exists; the other set's pointers are null and must not be
  // read.
  if (context_.model == settings::kModel10A) {
    for (int i = 0; i < 6; ++i)
      form_.work.lineConditions[i] =
          settings::EdgeCode(rising_[i]->isChecked(), falling_[i]->isChecked());
    for (int i = 6; i < 10; ++i) form_.work.lineConditions[i] = 0;
  } else {
    // Here the combo index is written as the line code.
    for (int i = 0; i < 10; ++i)
      form_.work.lineConditions[i] = static_cast<uint8_t>(lineCombos_[i]->currentIndex());
  }
  if (form_.condition >= 3 && form_.condition <= 5) form_.value = S(values_[form_.condition]->text());
}

void CQmParaTriggerCond::accept() {
  SyncForm();
  // Apply starts from a fresh copy of the original, so the result holds only what this form
  // applies; the dialog then closes.
  result_ = original_;
  form_.Apply(result_, prompter_);
  QDialog::accept();
}

void CQmParaTriggerCond::keyPressEvent(QKeyEvent* event) {
  // Enter does not close the dialog. It syncs the form and, for conditions 3 and up, applies it to
  // a throwaway copy, so whatever Apply reports through the prompter is shown while original_ and
  // result_ stay unchanged.
  if (IsEnter(event)) {
    SyncForm();
    settings::TriggerSetting probe = original_;
    if (form_.condition >= 3) form_.Apply(probe, prompter_);
    return;
  }
  QDialog::keyPressEvent(event);
}

// --- action ----------------------------------------------------------------

CQmParaTriggerAction::CQmParaTriggerAction(const settings::TriggerSetting& trigger,
                                           const TriggerContext& context,
                                           platform::Prompter& prompter, QWidget* parent)
    : QDialog(parent), original_(trigger), result_(trigger), context_(context), prompter_(prompter) {
  setWindowTitle("トリガー　動作");
  form_.Load(trigger);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  kind_ = NewCombo(this, "action");
  int row = 0;
  AddRow(top, row, "動作", kind_);
  top->setColumnStretch(2, 1);
  layout->addLayout(top);
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_);
  // Ten pages, one per action code 0..9; codes without a case get an empty page.
  for (int a = 0; a < 10; ++a) {
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    // Captures by reference; it is only called inside this pass of the loop, while a and g are
    // current.
    auto edit = [&](int which, int r, const char* label, const char* unit) {
      edits_[a][which] = EditRow(g, r, label, unit, QString("edit%1_%2").arg(a).arg(which));
    };
    switch (a) {
      case 2:
        edit(0, 0, "遅延時間", "秒");
        break;
      case 3:
        edit(0, 0, "受信数", "");
        break;
      case 4:
        edit(0, 0, "送信番号", "");
        edit(1, 1, "遅延時間", "X0.01秒");
        g->addWidget(new QLabel("送信文字"), 2, 0);
        entry_ = new QLabel(page);
        entry_->setObjectName("entryText");
        g->addWidget(entry_, 2, 1, 1, 2);
        // The send-text label follows the send number as it is typed.
        connect(edits_[a][0], &QLineEdit::textChanged, this, [this] { ShowEntry(); });
        break;
      case 5:
        edit(0, 0, "ー側範囲", "");
        edit(1, 1, "＋側範囲", "");
        break;
      case 6:
        edit(0, 0, "タイマー番号", "");
        radios_[a] = Radios(page, g, 1, {"開始", "リセット後開始", "停止"});
        break;
      case 7:
        edit(0, 0, "カウンタ番号", "");
        radios_[a] = Radios(page, g, 1, {"加算", "リセット"});
        break;
      case 8:
        edit(0, 0, "トリガー番号", "");
        radios_[a] = Radios(page, g, 1, {"有効", "無効"});
        break;
      case 9:
        edit(0, 0, "出力番号", "");
        radios_[a] = Radios(page, g, 1, {"ONパルス", "ON", "OFF"});
        // The pulse-time edit sits at row 4, below the three radio rows 1 to 3.
        edit(1, 4, "パルス時間", "ms");
        break;
      default:
        break;
    }
    // Row 6 and column 3 absorb spare space so the fields stay at the top left.
    g->setRowStretch(6, 1);
    g->setColumnStretch(3, 1);
    pages_->addWidget(page);
  }
  layout->addWidget(OkCancel(this));
  // The action list depends on the model. Item data hold action codes, and IndexOfCode finds the
  // combo index of the stored code.
  settings::Choices items = settings::ActionItems(context_.model);
  FillCombo(kind_, items, settings::IndexOfCode(items, form_.action));
  connect(kind_, &QComboBox::activated, this, [this](int index) {
    // The code from the item data, not the combo index, is passed to Select.
    form_.Select(kind_->itemData(index).toInt(), original_);
    ShowForm();
  });
  ShowForm();
}

void CQmParaTriggerAction::ShowForm() {
  // Clamped to the ten pages: for example, code 12 shows page 9.
  int a = std::clamp(form_.action, 0, 9);
  pages_->setCurrentIndex(a);
  if (edits_[a][0]) edits_[a][0]->setText(Q(form_.text1));
  if (edits_[a][1]) edits_[a][1]->setText(Q(form_.text2));
  // A choice with no matching radio id leaves the checks as they were.
  if (radios_[a] && radios_[a]->button(form_.choice)) radios_[a]->button(form_.choice)->setChecked(true);
  ShowEntry();
}

void CQmParaTriggerAction::ShowEntry() {
  // Nothing is shown unless page 4 was built and a text source is given.
  if (entry_ == nullptr || !context_.entryText) return;
  int64_t n = settings::ParseUnsigned(S(edits_[4][0]->text()));
  // Only numbers 1 to 50 show text: for example, "7" shows entry 7, while "0" or "51" clears the
  // label.
  entry_->setText(n >= 1 && n <= 50 ? Q(context_.entryText(static_cast<int>(n))) : QString());
}

void CQmParaTriggerAction::SyncForm() {
  // The action code is read from the selected item's data.
  form_.action = kind_->currentData().toInt();
  int a = std::clamp(form_.action, 0, 9);
  if (edits_[a][0]) form_.text1 = S(edits_[a][0]->text());
  if (edits_[a][1]) form_.text2 = S(edits_[a][1]->text());
  // With no radio checked, checkedId is -1 and the choice becomes 0.
  if (radios_[a]) form_.choice = std::max(0, radios_[a]->checkedId());
}

void CQmParaTriggerAction::accept() {
  SyncForm();
  // Same order as the condition dialog: restart from the original, then apply the form.
  result_ = original_;
  form_.Apply(result_, prompter_);
  QDialog::accept();
}

void CQmParaTriggerAction::keyPressEvent(QKeyEvent* event) {
  if (IsEnter(event)) {
    SyncForm();
    settings::TriggerSetting probe = original_;
    // Enter applies the form to a throwaway copy for every action, then refreshes the send-text
    // label; the dialog stays open.
    form_.Apply(probe, prompter_);
    ShowEntry();
    return;
  }
  QDialog::keyPressEvent(event);
}

// --- history ---------------------------------------------------------------

CQmParaTriHistory::CQmParaTriHistory(const settings::TriggerSetting& trigger,
                                     platform::Prompter& prompter, QWidget* parent)
    : QDialog(parent), result_(trigger), prompter_(prompter) {
  setWindowTitle("トリガー履歴");
  // This form lives only for the constructor; accept builds a new one from the widgets.
  settings::HistoryForm form;
  form.Load(trigger);
  auto* layout = new QVBoxLayout(this);
  enabled_ = new QCheckBox("有効", this);
  enabled_->setObjectName("historyEnabled");
  layout->addWidget(enabled_);
  auto* group = new QGroupBox("拡張保存", this);
  auto* g = new QGridLayout(group);
  // The three radios get ids 0, 1, 2 in rows 0 to 2, with the number edit below them at row 3.
  extra_ = Radios(group, g, 0, {"無し", "タイマー", "カウンタ"});
  number_ = EditRow(g, 3, "番号", "", "historyNumber");
  layout->addWidget(group);
  layout->addWidget(OkCancel(this));
  enabled_->setChecked(form.enabled);
  // An extra value with no matching radio leaves none checked.
  if (extra_->button(form.extra)) extra_->button(form.extra)->setChecked(true);
  number_->setText(Q(form.number));
  // The radios and the number edit follow the enable box; the call below sets them once for the
  // loaded state.
  connect(enabled_, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  UpdateEnabled();
}

void CQmParaTriHistory::UpdateEnabled() {
  bool on = enabled_->isChecked();
  for (auto* b : extra_->buttons()) b->setEnabled(on);
  number_->setEnabled(on);
}

void CQmParaTriHistory::accept() {
  settings::HistoryForm form;
  form.enabled = enabled_->isChecked();
  // With no radio checked, extra becomes 0.
  form.extra = std::max(0, extra_->checkedId());
  form.number = S(number_->text());
  // Apply writes onto result_, which still holds the trigger given at construction.
  form.Apply(result_, prompter_);
  QDialog::accept();
}

// --- page ------------------------------------------------------------------

CTabQmParaTriger::CTabQmParaTriger(platform::Prompter& prompter, QWidget* parent)
    : QWidget(parent), prompter_(prompter) {
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("条件"), 0, 2);
  grid->addWidget(new QLabel("動作"), 0, 3);
  grid->addWidget(new QLabel("履歴"), 0, 4);
  // One row per trigger at grid rows 1 to 8, under the header row.
  for (int i = 0; i < 8; ++i) {
    grid->addWidget(new QLabel(QString::number(i + 1)), i + 1, 0);
    enabled_[i] = new QCheckBox("有効", this);
    enabled_[i]->setObjectName(QString("enabled%1").arg(i + 1));
    condition_[i] = new QPushButton(this);
    action_[i] = new QPushButton(this);
    history_[i] = new QPushButton(this);
    // The three buttons show their summaries left-aligned and do not become the default button on
    // focus.
    for (auto* b : {condition_[i], action_[i], history_[i]}) {
      b->setAutoDefault(false);
      b->setStyleSheet("text-align: left; padding: 2px 6px;");
    }
    condition_[i]->setMinimumWidth(180);
    action_[i]->setMinimumWidth(200);
    grid->addWidget(enabled_[i], i + 1, 1);
    grid->addWidget(condition_[i], i + 1, 2);
    grid->addWidget(action_[i], i + 1, 3);
    grid->addWidget(history_[i], i + 1, 4);
    connect(enabled_[i], &QCheckBox::toggled, this, [this, i](bool on) {
      // Writes straight into the array, 0xFF when checked and 0 otherwise, without calling
      // onChange.
      if (triggers_) (*triggers_)[i].enabled = on ? 0xFF : 0;
    });
    connect(condition_[i], &QPushButton::clicked, this, [this, i] { OpenCondition(i); });
    connect(action_[i], &QPushButton::clicked, this, [this, i] { OpenAction(i); });
    connect(history_[i], &QPushButton::clicked, this, [this, i] { OpenHistory(i); });
  }
  grid->setRowStretch(9, 1);
  grid->setColumnStretch(5, 1);
}

void CTabQmParaTriger::Load(std::array<settings::TriggerSetting, settings::kTriggerCount>* triggers,
                            const TriggerContext& context) {
  // The array is kept by pointer and edited in place, while the context is copied.
  triggers_ = triggers;
  context_ = context;
  Refresh();
}

void CTabQmParaTriger::Refresh() {
  if (!triggers_) return;
  for (int i = 0; i < 8; ++i) {
    const auto& t = (*triggers_)[i];
    // Blocks toggled while the box is set, so Refresh does not write enabled back. A stored value
    // other than 0xFF shows as unchecked and is kept as it is.
    QSignalBlocker block(enabled_[i]);
    enabled_[i]->setChecked(t.enabled == 0xFF);
    condition_[i]->setText(Q(settings::ConditionText(t)));
    action_[i]->setText(Q(settings::ActionText(t)));
    history_[i]->setText(Q(settings::HistoryText(t)));
  }
}

void CTabQmParaTriger::OpenCondition(int i) {
  if (!triggers_) return;
  // The dialog works on a copy of the trigger, so cancelling leaves the array unchanged.
  CQmParaTriggerCond dialog((*triggers_)[i], context_, prompter_, this);
  // Any result other than Accepted leaves the trigger as it was.
  if (runDialog(dialog) != QDialog::Accepted) return;
  (*triggers_)[i] = dialog.Result();
  // Redraws every row's texts from the array, then tells onChange.
  Refresh();
  if (onChange) onChange();
}

void CTabQmParaTriger::OpenAction(int i) {
  if (!triggers_) return;
  CQmParaTriggerAction dialog((*triggers_)[i], context_, prompter_, this);
  if (runDialog(dialog) != QDialog::Accepted) return;
  (*triggers_)[i] = dialog.Result();
  Refresh();
  if (onChange) onChange();
}

void CTabQmParaTriger::OpenHistory(int i) {
  if (!triggers_) return;
  // Same flow as for conditions and actions, but without the context.
  CQmParaTriHistory dialog((*triggers_)[i], prompter_, this);
  if (runDialog(dialog) != QDialog::Accepted) return;
  (*triggers_)[i] = dialog.Result();
  Refresh();
  if (onChange) onChange();
}

}  // namespace lmr::ui
