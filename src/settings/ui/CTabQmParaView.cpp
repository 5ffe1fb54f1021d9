// The view page, the frame dialog and the line-selection dialog.
#include "settings/ui/CTabQmParaView.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QVBoxLayout>

#include "settings/ui/PageWidgets.h"
#include "ui/QtText.h"

namespace lmr::ui {

// Works on its own copy of the frame form: the gap edit and the four code buttons change `form_`,
// and the caller reads the result through Form() after exec() returns Accepted.
CQmFrame::CQmFrame(const settings::FrameForm& form, platform::Prompter& prompter,
                   CellEditor editCell, bool hexView, QWidget* parent)
    : QDialog(parent),
      form_(form),
      prompter_(prompter),
      editCell_(std::move(editCell)),
      hexView_(hexView) {
  setWindowTitle("フレーム詳細");
  auto* grid = new QGridLayout(this);
  gap_ = NewEdit(this, "gapTime");
  gap_->setText(Q(form_.gapTime));
  int row = 0;
  grid->addWidget(new QLabel("フレーム検出時間"), row, 0);
  grid->addWidget(gap_, row, 1);
  // Column 2 shows the unit of the gap time as the form reports it, next to the edit in column 1.
  grid->addWidget(new QLabel(Q(form_.UnitText())), row, 2);
  ++row;
  // Rows 1 to 4 hold the four frame codes; each button spans columns 1 and 2.
  auto labels = form_.Labels();
  for (int i = 0; i < 4; ++i) {
    codes_[i] = new QPushButton(this);
    codes_[i]->setObjectName(QString("code%1").arg(i));
    codes_[i]->setAutoDefault(false);
    auto* label = new QLabel(Q(labels[i]), this);
    grid->addWidget(label, row, 0);
    grid->addWidget(codes_[i], row, 1, 1, 2);
    // A code whose label is empty hides both its label and its button. The button keeps its slot
    // in `codes_` so that indices still match `form_.codes`.
    bool used = !labels[i].empty();
    label->setVisible(used);
    codes_[i]->setVisible(used);
    ++row;
    // Hands the editor the current code as a single cell {1, code}, or an empty list when the code
    // is absent. A cancelled editor (nullopt) changes nothing. An empty result clears the code to
    // absent with value 0. Otherwise only the first cell's operand is kept: a result of
    // {1,0x41},{1,0x42} stores present 1 and code 0x41.
    connect(codes_[i], &QPushButton::clicked, this, [this, i] {
      // Without an editor set, the code buttons do nothing.
      if (!editCell_) return;
      std::vector<settings::DataCell> cells;
      if (form_.codes[i].present != 0) cells.push_back({1, form_.codes[i].code});
      auto result = editCell_(this, cells);
      if (!result) return;
      form_.codes[i].present = result->empty() ? 0 : 1;
      form_.codes[i].code = result->empty() ? 0 : result->front().operand;
      ShowCodes();
    });
  }
  // OK runs the accept() override below, so the gap text is validated before the dialog can close.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText("キャンセル");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  grid->addWidget(buttons, row, 0, 1, 3);
  // Gives the buttons their initial texts; the click handler calls ShowCodes() again after each
  // edit.
  ShowCodes();
}

// Each button shows its code rendered as a one-cell list, in hex or not as `hexView_` says, and is
// blank when the code is absent.
void CQmFrame::ShowCodes() {
  for (int i = 0; i < 4; ++i) {
    settings::DataCell cell{1, form_.codes[i].code};
    codes_[i]->setText(form_.codes[i].present != 0
                           ? Q(CellsText(std::span(&cell, 1), hexView_))
                           : QString());
  }
}

// Copies the gap text into `form_` before validating. When Validate fails (it is handed the
// prompter), the dialog stays open with the user's input intact.
void CQmFrame::accept() {
  form_.gapTime = S(gap_->text());
  if (!form_.Validate(prompter_)) return;
  QDialog::accept();
}

// One checkbox per line slot, checked and enabled as the form says, titled with the slot's name
// with surrounding blanks trimmed.
CLineSelectForm::CLineSelectForm(const settings::LineSelectForm& form, QWidget* parent)
    : QDialog(parent), form_(form) {
  setWindowTitle("ライン選択");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  for (int slot = 0; slot < settings::kLineCount; ++slot) {
    boxes_[slot] = new QCheckBox(Q(form_.names[slot]).trimmed(), this);
    boxes_[slot]->setObjectName(QString("line%1").arg(slot));
    boxes_[slot]->setChecked(form_.checked[slot]);
    boxes_[slot]->setEnabled(form_.enabled[slot]);
    // Fills columns of four rows each: slot 5 goes to row 1 of column 1.
    grid->addWidget(boxes_[slot], slot % 4, slot / 4);
  }
  note_ = new QLabel(Q(form_.note), this);
  layout->addWidget(note_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText("キャンセル");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// Overlays the checkbox states on a copy of the form and lets LineSelectForm::Result encode them.
// `form_` stays unchanged, so repeated calls give the same answer for the same boxes.
uint32_t CLineSelectForm::Result() const {
  settings::LineSelectForm f = form_;
  for (int slot = 0; slot < settings::kLineCount; ++slot) f.checked[slot] = boxes_[slot]->isChecked();
  return f.Result();
}

namespace {
struct ViewCombo {
  const char* name;
  const char* label;
};
// Each pair is an object name and a label, and the order sets grid rows 0 to 11. The names are
// also the keys that Load, Sync and Combo() look up in `combos_`, so they must match those strings
// exactly. "idleKind" gets an empty label.
constexpr ViewCombo kViewCombos[] = {
    {"displayMode", "表示モード"},       {"idle", "アイドル表示"},
    {"idleKind", ""},                     {"date", "日時表示 日付"},
    {"time", "日時表示 時刻"},            {"lineCorrelation", "制御ライン対応"},
    {"drawStyle", "制御ライン表示方式"}, {"keyMode", "操作キー"},
    {"charSize", "文字サイズ"},           {"nameStyle", "信号名(ASYNCのみ)"},
    {"touchBuzzer", "タッチ時ブザー音"}, {"dim", "バックライト自動減光"},
};
}  // namespace

CTabQmParaView::CTabQmParaView(platform::Prompter& prompter, QWidget* parent)
    : QWidget(parent), prompter_(prompter) {
  auto* grid = new QGridLayout(this);
  int row = 0;
  for (const auto& c : kViewCombos) {
    auto* box = NewCombo(this, c.name);
    combos_[c.name] = box;
    AddRow(grid, row, c.label, box);
  }
  backlight_ = NewEdit(this, "backlightOff");
  AddRow(grid, row, "バックライト自動消灯", backlight_);
  // AddRow has already advanced `row`, so row - 1 is the backlight row (12): the unit note sits
  // beside it.
  grid->addWidget(new QLabel("分（０にて無効）"), row - 1, 2);
  auto* frame = new QPushButton("フレーム詳細", this);
  frame->setObjectName("frameDetails");
  frame->setAutoDefault(false);
  auto* lines = new QPushButton("表示ライン", this);
  lines->setObjectName("displayLines");
  lines->setAutoDefault(false);
  // Rows 0 and 5 are the "displayMode" and "lineCorrelation" rows of kViewCombos, so each button
  // sits beside the setting it belongs to.
  grid->addWidget(frame, 0, 2);
  grid->addWidget(lines, 5, 2);
  // The empty row below the last field takes the spare height, which keeps the fields packed at
  // the top.
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(3, 1);
  connect(frame, &QPushButton::clicked, this, [this] { OpenFrameDialog(); });
  connect(lines, &QPushButton::clicked, this, [this] { OpenLineSelect(); });
}

// Keeps a copy of the page, which the two sub-dialogs change. Only a pointer to `s` is kept, so
// `s` must outlive any later OpenFrameDialog or OpenLineSelect call.
void CTabQmParaView::Load(const settings::ViewPage& p, const settings::MeasurementSettings& s) {
  page_ = p;
  record_ = &s;
  FillCombo(combos_["displayMode"], p.displayModeItems, p.displayMode);
  FillCombo(combos_["idle"], p.idleItems, p.idle);
  FillCombo(combos_["idleKind"], p.idleKindItems, p.idleKind);
  FillCombo(combos_["date"], p.dateItems, p.date);
  FillCombo(combos_["time"], p.timeItems, p.time);
  FillCombo(combos_["lineCorrelation"], p.yesNoItems, p.lineCorrelation);
  FillCombo(combos_["drawStyle"], p.drawStyleItems, p.drawStyle);
  FillCombo(combos_["keyMode"], p.keyModeItems, p.keyMode);
  FillCombo(combos_["charSize"], p.charSizeItems, p.charSize);
  FillCombo(combos_["nameStyle"], p.nameStyleItems, p.nameStyle);
  FillCombo(combos_["touchBuzzer"], p.yesNoItems, p.touchBuzzer);
  FillCombo(combos_["dim"], p.dimItems, p.dim);
  backlight_->setText(Q(p.backlightOff));
}

void CTabQmParaView::Sync(settings::ViewPage& p) const {
  // A combo filled from an empty list has index -1, and that -1 is what gets stored.
  auto at = [this](const char* name) { return combos_.at(name)->currentIndex(); };
  p.displayMode = at("displayMode");
  p.idle = at("idle");
  p.idleKind = at("idleKind");
  p.date = at("date");
  p.time = at("time");
  p.lineCorrelation = at("lineCorrelation");
  p.drawStyle = at("drawStyle");
  p.keyMode = at("keyMode");
  p.charSize = at("charSize");
  p.nameStyle = at("nameStyle");
  p.touchBuzzer = at("touchBuzzer");
  p.dim = at("dim");
  p.backlightOff = S(backlight_->text());
  // The frame and line fields are not shown on the page itself: they come from `page_` as Load
  // left it or as an accepted sub-dialog changed it.
  p.frameGapTime = page_.frameGapTime;
  p.frameCodes = page_.frameCodes;
  p.displayLines = page_.displayLines;
}

void CTabQmParaView::OpenFrameDialog() {
  // Does nothing before Load has supplied the settings record.
  if (record_ == nullptr) return;
  settings::FrameForm form;
  // The form starts from the record, then takes the page's own gap time and codes, so that earlier
  // accepted edits reappear.
  form.Load(*record_);
  form.gapTime = std::to_string(page_.frameGapTime);
  form.codes = page_.frameCodes;
  CQmFrame dialog(form, prompter_, editCell_, hexView_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The gap text has already passed Validate in CQmFrame::accept. Cancelling leaves `page_`
  // untouched.
  page_.frameGapTime = static_cast<int32_t>(settings::ParseUnsigned(dialog.Form().gapTime));
  page_.frameCodes = dialog.Form().codes;
}

void CTabQmParaView::OpenLineSelect() {
  if (record_ == nullptr) return;
  settings::LineSelectForm form;
  // The form gets the record's model, interface, protocol and line table, plus the page's current
  // selection as its starting state.
  form.Load(record_->model, record_->lineInterface, record_->protocol, record_->lineTable,
            page_.displayLines);
  CLineSelectForm dialog(form, this);
  if (dialog.exec() == QDialog::Accepted) page_.displayLines = dialog.Result();
}

}  // namespace lmr::ui
