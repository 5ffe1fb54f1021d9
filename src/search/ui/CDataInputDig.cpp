// The data-input dialog and its pages.
#include "search/ui/CDataInputDig.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QStatusBar>
#include <QVBoxLayout>

#include "ui/QtText.h"

namespace lmr::ui {
namespace {

using search::CellKind;
using search::EditCell;
using search::InputMode;
using search::InputTab;

// A button 40 x 25 showing a cell's glyph and, below it, its byte in hexadecimal.
QPushButton* CellButton(const CellLook& look, const EditCell& cell, const QString& code,
                        QWidget* parent) {
  // The icon is 4 px smaller than the button each way, and the button takes no focus, so a click
  // leaves keyboard focus on the cell edit, which draws its caret only while focused.
  auto* b = new QPushButton(parent);
  b->setFixedSize(40, 25);
  QPixmap icon(36, 21);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  // The glyph is drawn 2 px down at font height 17; the grey code is right- and bottom-aligned in
  // the rightmost 18 px.
  p.drawPixmap(0, 2, CellPixmap(look, cell, 17));
  // Special cells pass an empty code and get the glyph alone.
  if (!code.isEmpty()) {
    QFont f = CellFont(9);
    p.setFont(f);
    p.setPen(QColor(90, 90, 90));
    p.drawText(QRect(18, 0, 18, 21), Qt::AlignRight | Qt::AlignBottom, code);
  }
  p.end();
  b->setIcon(QIcon(icon));
  b->setIconSize(icon.size());
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// Milliseconds are never read or written by these converters, so ToTime drops them and FromTime
// leaves t.milliseconds as it was; the pickers work in whole seconds.
QDate ToDate(const search::SystemTime& t) { return QDate(t.year, t.month, t.day); }
QTime ToTime(const search::SystemTime& t) { return QTime(t.hour, t.minute, t.second); }
void FromDate(const QDate& d, search::SystemTime& t) {
  t.year = static_cast<uint16_t>(d.year());
  t.month = static_cast<uint16_t>(d.month());
  t.day = static_cast<uint16_t>(d.day());
  // Qt numbers Monday 1 to Sunday 7; mod 7 makes Sunday 0 and keeps Monday to Saturday at 1..6,
  // e.g. 7 % 7 = 0.
  t.dayOfWeek = static_cast<uint16_t>(d.dayOfWeek() % 7);
}
void FromTime(const QTime& q, search::SystemTime& t) {
  t.hour = static_cast<uint16_t>(q.hour());
  t.minute = static_cast<uint16_t>(q.minute());
  t.second = static_cast<uint16_t>(q.second());
}

// Ticked maps to checked and mixed to partly checked; any other value shows unchecked.
Qt::CheckState ToCheck(search::Tick t) {
  switch (t) {
    case search::Tick::kTicked:
      return Qt::Checked;
    case search::Tick::kMixed:
      return Qt::PartiallyChecked;
    default:
      return Qt::Unchecked;
  }
}

}  // namespace

CDataInputDig::CDataInputDig(search::DataInput data, platform::Prompter& prompter, CellLook look,
                             QWidget* parent)
    : QDialog(parent), data_(std::move(data)), prompter_(prompter), look_(look) {
  setWindowTitle(search::kCaption);
  setObjectName("CDataInputDig");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 10, 20, 0);

  // The edit keeps a reference to data_.edit, so data_ must stay in place for the dialog's life;
  // it is made before the pages, whose handlers refresh it.
  edit_ = new CVkEdit(data_.edit, look_, this);
  edit_->setFixedHeight(80);
  layout->addWidget(edit_);

  tabs_ = new QTabBar(this);
  tabs_->setDrawBase(true);
  tabs_->setExpanding(false);
  pages_ = new QStackedWidget(this);
  // One tab and one page per entry of data_.tabs, added in the same order, so a tab index is also
  // the page index in pages_, which SelectTab relies on.
  for (InputTab tab : data_.tabs) {
    tabs_->addTab(search::TabTitle(tab));
    QWidget* page = nullptr;
    switch (tab) {
      case InputTab::kCharacters:
        page = CharacterPage();
        break;
      case InputTab::kHex:
        page = HexPage();
        break;
      case InputTab::kSpecial:
        page = SpecialPage();
        break;
      case InputTab::kErrorSearch:
        page = ErrorSearchPage();
        break;
      case InputTab::kIdle:
        page = IdlePage();
        break;
      case InputTab::kDateTime:
        page = DateTimePage();
        break;
      case InputTab::kErrorOutput:
        page = ErrorOutputPage();
        break;
      case InputTab::kCheckCode:
        page = CheckCodePage();
        break;
    }
    pages_->addWidget(page);
  }
  layout->addSpacing(6);
  layout->addWidget(tabs_);
  layout->addWidget(pages_, 1);
  // Connected only after the tabs are added: adding the first tab emits currentChanged, and
  // SelectTab then would reach Tick before position_ exists.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { SelectTab(index); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // Return and Enter that the cell edit passes up press this default button; Cancel is not
  // auto-default, so it never takes over as default while focused.
  ok_ = new QPushButton(search::DefaultButtonText(data_.mode), this);
  ok_->setDefault(true);
  ok_->setAutoDefault(true);
  cancel_ = new QPushButton("キャンセル", this);
  cancel_->setAutoDefault(false);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  // OK goes through OnDefault so the pages are collected and checked before accept; Cancel rejects
  // at once, and the static editors then copy nothing back.
  connect(ok_, &QPushButton::clicked, this, &CDataInputDig::OnDefault);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* status = new QStatusBar(this);
  status->setSizeGripEnabled(false);
  // message_ stretches across the bar; position_ is a permanent 200 px pane on the right, written
  // by Tick.
  message_ = new QLabel(status);
  position_ = new QLabel(status);
  position_->setFixedWidth(200);
  status->addWidget(message_, 1);
  status->addPermanentWidget(position_);
  layout->addWidget(status);

  // Turns the cells into entries and opens a nested dialog of this class in single-cell mode
  // holding all of them, modal through exec; only when it is accepted are the cells replaced by
  // the nested edit's cells.
  editBound = [this](std::vector<EditCell>& cells) {
    std::vector<settings::DataCell> entries;
    for (const EditCell& c : cells) entries.push_back(search::ToEntry(c));
    CDataInputDig nested(
        search::DataInput::ForSingleCell(entries, static_cast<int>(entries.size())), prompter_,
        look_, this);
    if (nested.exec() != QDialog::Accepted) return false;
    cells = nested.Data().edit.Cells();
    return true;
  };

  // The cell edit emits Changed only when its content changes; the 100 ms timer keeps the position
  // pane and output boxes current after caret moves and clicks, which emit nothing.
  connect(edit_, &CVkEdit::Changed, this, [this] { Tick(); });
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, &CDataInputDig::Tick);
  timer_.start();

  // setCurrentIndex emits currentChanged only when first differs from the current tab, so
  // SelectTab is also called directly to cover tab 0.
  const int first = data_.TabIndex();
  tabs_->setCurrentIndex(first);
  SelectTab(first);
  edit_->setFocus();
  Tick();
}

QWidget* CDataInputDig::CharacterPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(10, 10, 10, 10);
  grid->setSpacing(0);
  // The column is the high nibble and the row the low one: byte 0x41 lands in row 1, column 4.
  // characters_ is indexed by byte, which CharacterButton relies on.
  for (int b = 0; b < 256; ++b) {
    QPushButton* button = CellButton(look_, EditCell::Character(static_cast<uint8_t>(b)),
                                     QString::asprintf("%02X", b), page);
    button->setToolTip(QString::asprintf("%02X", b));
    grid->addWidget(button, b % 16, b / 16);
    connect(button, &QPushButton::clicked, this,
            [this, b] { Pick(data_.PickCharacter(static_cast<uint8_t>(b))); });
    characters_.push_back(button);
  }
  return page;
}

QWidget* CDataInputDig::HexPage() {
  auto* page = new QWidget;
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(0);
  for (int d = 0; d < 16; ++d) {
    // hexDigits_ is indexed by digit value, each button labelled with its hex character.
    auto* button = new QPushButton(QString(QChar("0123456789ABCDEF"[d])), page);
    button->setFixedSize(40, 25);
    button->setFocusPolicy(Qt::NoFocus);
    row->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, d] { Pick(data_.PickHexDigit(d)); });
    hexDigits_.push_back(button);
  }
  row->addStretch(1);
  // The row sits in an outer widget with a stretch under it, so it stays at the top of the page.
  auto* outer = new QWidget;
  auto* v = new QVBoxLayout(outer);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(page);
  v->addStretch(1);
  return outer;
}

QWidget* CDataInputDig::SpecialPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(10, 10, 10, 10);
  grid->setHorizontalSpacing(4);
  anyByte_ = CellButton(look_, {CellKind::kAnyByte, 0}, QString(), page);
  anyByte_->setToolTip("任意の1バイト");
  connect(anyByte_, &QPushButton::clicked, this,
          [this] { Pick(data_.PickSpecial({CellKind::kAnyByte, 0})); });
  grid->addWidget(anyByte_, 0, 0);
  // Grid columns: 0 holds the cell buttons, 1..8 the mask bits, 9 a 24 px gap, 10..13 a range
  // button, its low bound, the tilde and its high bound; column 14 and row 6 take the spare space.
  grid->addWidget(new QLabel("ビットマスク", page), 1, 0, 1, 9);
  for (int m = 0; m < 4; ++m) {
    auto* mask = CellButton(look_, {CellKind::kMask, static_cast<uint8_t>(m)}, QString(), page);
    connect(mask, &QPushButton::clicked, this, [this, m] {
      Pick(data_.PickSpecial({CellKind::kMask, static_cast<uint8_t>(m)}));
    });
    maskButtons_.push_back(mask);
    grid->addWidget(mask, 2 + m, 0);
    // j counts columns from the left, so j 0 is bit 7 as the tooltip says; bits_ keeps row m at
    // m*8+j, and BitButton takes that same j.
    for (int j = 0; j < 8; ++j) {
      auto* bit = new QPushButton(page);
      bit->setFixedSize(26, 25);
      bit->setFocusPolicy(Qt::NoFocus);
      bit->setToolTip(QString("bit %1").arg(7 - j));
      // A bit click edits the mask in the model and redraws this page only; the cell edit is
      // untouched, so there is no Pick.
      connect(bit, &QPushButton::clicked, this, [this, m, j] {
        search::ToggleMaskBit(data_.masks[static_cast<size_t>(m)], j);
        UpdateSpecialPage();
      });
      bits_.push_back(bit);
      grid->addWidget(bit, 2 + m, 1 + j);
    }
  }
  grid->addWidget(new QLabel("範囲", page), 1, 10, 1, 4);
  for (int r = 0; r < 4; ++r) {
    auto* range = CellButton(look_, {CellKind::kRange, static_cast<uint8_t>(r)}, QString(), page);
    connect(range, &QPushButton::clicked, this, [this, r] {
      Pick(data_.PickSpecial({CellKind::kRange, static_cast<uint8_t>(r)}));
    });
    rangeButtons_.push_back(range);
    auto* low = new QPushButton(page);
    auto* high = new QPushButton(page);
    for (QPushButton* b : {low, high}) {
      b->setFixedSize(64, 25);
      b->setFocusPolicy(Qt::NoFocus);
      b->setIconSize(QSize(19, 19));
    }
    connect(low, &QPushButton::clicked, this, [this, r] { EditBound(r, false); });
    connect(high, &QPushButton::clicked, this, [this, r] { EditBound(r, true); });
    lowButtons_.push_back(low);
    highButtons_.push_back(high);
    grid->addItem(new QSpacerItem(24, 1), 2 + r, 9);
    grid->addWidget(range, 2 + r, 10);
    grid->addWidget(low, 2 + r, 11);
    grid->addWidget(new QLabel("～", page), 2 + r, 12, Qt::AlignCenter);
    grid->addWidget(high, 2 + r, 13);
  }
  grid->setColumnStretch(14, 1);
  grid->setRowStretch(6, 1);
  // Gives the bit and bound buttons their first texts from the model.
  UpdateSpecialPage();
  return page;
}

void CDataInputDig::UpdateSpecialPage() {
  for (int m = 0; m < static_cast<int>(maskButtons_.size()); ++m) {
    for (int j = 0; j < 8; ++j) {
      // The state's integer value indexes this table, so it must lie in 0..2.
      static constexpr const char* kText[] = {"x", "0", "1"};
      const search::MaskBit state = search::MaskBitState(data_.masks[static_cast<size_t>(m)], j);
      bits_[static_cast<size_t>(m * 8 + j)]->setText(kText[static_cast<int>(state)]);
    }
  }
  for (int r = 0; r < static_cast<int>(lowButtons_.size()); ++r) {
    for (bool high : {false, true}) {
      QPushButton* b = (high ? highButtons_ : lowButtons_)[static_cast<size_t>(r)];
      // An empty bound shows Low or High as text; otherwise only its first cell is shown, as an
      // icon at font height 19.
      const auto cells = search::RangeBoundCells(data_.ranges[static_cast<size_t>(r)], high);
      b->setText(cells.empty() ? (high ? "High" : "Low") : QString());
      b->setIcon(cells.empty() ? QIcon() : QIcon(CellPixmap(look_, cells.front(), 19)));
    }
  }
}

void CDataInputDig::EditBound(int range, bool high) {
  settings::PatternRange& bound = data_.ranges[static_cast<size_t>(range)];
  // Works on a copy of the bound's cells; when editBound returns false the range is left
  // unchanged.
  std::vector<EditCell> cells = search::RangeBoundCells(bound, high);
  if (!editBound(cells)) return;
  search::SetRangeBound(bound, high, cells);
  UpdateSpecialPage();
}

QWidget* CDataInputDig::ErrorSearchPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(20, 16, 20, 10);
  static constexpr const char* kNames[] = {"パリティエラー(PE)", "フレミングエラー(FE)",
                                           "パリティフレミングエラー(PF)", "ブレーク(BR)",
                                           "オーバーランエラー(OE)"};
  // Box i is checked when bit 0x80 >> i is set, e.g. code 3 (BR) tests 0x10; errorKinds_ is
  // indexed by code and read back only by CollectPages.
  for (int code = 0; code < 5; ++code) {
    auto* box = new QCheckBox(kNames[code], page);
    box->setChecked(data_.errorKinds & search::ErrorKindBit(static_cast<uint32_t>(code)));
    errorKinds_.push_back(box);
    v->addWidget(box);
  }
  v->addStretch(1);
  return page;
}

QWidget* CDataInputDig::IdlePage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(20, 16, 20, 10);
  grid->addWidget(new QLabel("アイドル検索時間", page), 0, 0, 1, 3);
  // The texts are shown as the model holds them; CollectPages stores them trimmed and leaves
  // converting them to the model.
  idleLow_ = new QLineEdit(Q(data_.idleLowText), page);
  idleHigh_ = new QLineEdit(Q(data_.idleHighText), page);
  grid->addWidget(new QLabel("下限", page), 1, 0);
  grid->addWidget(idleLow_, 1, 1);
  grid->addWidget(new QLabel("秒", page), 1, 2);
  grid->addWidget(new QLabel("上限", page), 2, 0);
  grid->addWidget(idleHigh_, 2, 1);
  grid->addWidget(new QLabel("秒", page), 2, 2);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(3, 1);
  return page;
}

QWidget* CDataInputDig::DateTimePage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(20, 16, 20, 10);
  grid->addWidget(new QLabel("検索日時", page), 0, 0, 1, 3);
  dateLow_ = new QDateEdit(ToDate(data_.dateLow), page);
  timeLow_ = new QTimeEdit(ToTime(data_.timeLow), page);
  dateHigh_ = new QDateEdit(ToDate(data_.dateHigh), page);
  timeHigh_ = new QTimeEdit(ToTime(data_.timeHigh), page);
  for (QDateEdit* d : {dateLow_, dateHigh_}) {
    d->setDisplayFormat("yyyy/MM/dd");
    d->setCalendarPopup(true);
  }
  // Times show whole seconds only, matching ToTime and FromTime.
  for (QTimeEdit* t : {timeLow_, timeHigh_}) t->setDisplayFormat("HH:mm:ss");
  grid->addWidget(new QLabel("下限", page), 1, 0);
  grid->addWidget(dateLow_, 1, 1);
  grid->addWidget(timeLow_, 1, 2);
  grid->addWidget(new QLabel("上限", page), 2, 0);
  grid->addWidget(dateHigh_, 2, 1);
  grid->addWidget(timeHigh_, 2, 2);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(3, 1);
  return page;
}

QWidget* CDataInputDig::ErrorOutputPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(20, 16, 20, 10);
  static constexpr const char* kNames[] = {"パリティエラー(PE)", "フレミングエラー(FE)", "PF"};
  for (int i = 0; i < 3; ++i) {
    auto* box = new QCheckBox(kNames[i], page);
    // Tristate, so a box can show a mixed state as well as on and off; Tick sets the state from
    // the cells.
    box->setTristate(true);
    outputs_.push_back(box);
    v->addWidget(box);
  }
  // The instrument sends no PF; its box only follows the cells.
  outputs_[2]->setVisible(false);
  // A click toggles the cells; the boxes themselves only show their state.
  for (int i = 0; i < 2; ++i) {
    // Only PE and FE get a handler. After the cells change, Tick rewrites the state Qt's click
    // set, so the box ends up showing the cells' state rather than the click.
    const CellKind form = i == 0 ? CellKind::kPeOutput : CellKind::kFeOutput;
    connect(outputs_[static_cast<size_t>(i)], &QCheckBox::clicked, this, [this, form] {
      data_.edit.ToggleOutputForm(form);
      edit_->Refresh();
      Tick();
    });
  }
  break_ = new QPushButton("ブレーク(BR)", page);
  break_->setFixedWidth(140);
  // Break is inserted into the edit and refreshed like a picked cell.
  connect(break_, &QPushButton::clicked, this, [this] { Pick(data_.InsertBreak()); });
  v->addWidget(break_);
  v->addStretch(1);
  return page;
}

QWidget* CDataInputDig::CheckCodePage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(20, 16, 20, 10);
  checkKind_ = new QComboBox(page);
  checkKind_->addItems({"CRC-16", "LRC-偶数"});
  // Any kind other than LRC opens at CRC-16; CollectPages maps index 1 back to LRC and anything
  // else to CRC-16.
  checkKind_->setCurrentIndex(data_.checkKind == search::kCheckLrc ? 1 : 0);
  checkStart_ = new QLineEdit(Q(data_.checkStartText), page);
  checkEnd_ = new QLineEdit(Q(data_.checkEndText), page);
  insertCheck_ = new QPushButton("挿入", page);
  recalculate_ = new QPushButton("再計算", page);
  grid->addWidget(new QLabel("種類", page), 0, 0);
  grid->addWidget(checkKind_, 0, 1);
  grid->addWidget(new QLabel("開始位置", page), 1, 0);
  grid->addWidget(checkStart_, 1, 1);
  grid->addWidget(new QLabel("終了位置", page), 2, 0);
  grid->addWidget(checkEnd_, 2, 1);
  grid->addWidget(insertCheck_, 1, 2);
  grid->addWidget(recalculate_, 2, 2);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(3, 1);
  // Insert and recalculate both collect the pages first, so the kind and positions used are those
  // shown now; a bad range shows a warning and changes nothing. Neither calls Tick; the timer
  // catches up within 100 ms.
  connect(insertCheck_, &QPushButton::clicked, this, [this] {
    if (auto range = CheckRangeOrMessage()) {
      search::InsertCheckCells(data_.edit, data_.checkKind, *range);
      edit_->Refresh();
    }
  });
  connect(recalculate_, &QPushButton::clicked, this, [this] {
    if (auto range = CheckRangeOrMessage()) {
      search::RecalculateCheckCells(data_.edit, data_.checkKind, *range);
      edit_->Refresh();
    }
  });
  return page;
}

std::optional<search::CheckRange> CDataInputDig::CheckRangeOrMessage() {
  // CollectPages runs first because ValidateCheckRange reads the texts from data_; a returned
  // message means the range is refused, and range is used only when none comes back.
  CollectPages();
  search::CheckRange range;
  if (auto message = search::ValidateCheckRange(data_.checkStartText, data_.checkEndText, range)) {
    prompter_.Message(*message, platform::kCaptionConfirm, platform::Icon::Warning);
    return std::nullopt;
  }
  return range;
}

void CDataInputDig::Pick(bool accepted) {
  // The edit is redrawn and scrolled to its caret even for a refused pick; the panes are refreshed
  // only when the model took it.
  edit_->Refresh();
  if (accepted) Tick();
}

void CDataInputDig::SelectTab(int index) {
  // The model may keep a tab other than index; the bar is then set back to the model's tab, which
  // re-enters SelectTab through currentChanged. The page and the edit's enabled state follow the
  // model.
  data_.SelectTab(index);
  if (tabs_->currentIndex() != data_.TabIndex()) tabs_->setCurrentIndex(data_.TabIndex());
  pages_->setCurrentIndex(data_.TabIndex());
  edit_->setEnabled(data_.EditEnabled());
  Tick();
}

void CDataInputDig::Tick() {
  position_->setText(Q(data_.edit.PositionText()));
  // Modes without the error-output page have no boxes; the hidden PF box is kept in step as well.
  if (outputs_.empty()) return;
  const search::OutputTicks ticks = data_.edit.OutputTicksHere();
  outputs_[0]->setCheckState(ToCheck(ticks.pe));
  outputs_[1]->setCheckState(ToCheck(ticks.fe));
  outputs_[2]->setCheckState(ToCheck(ticks.pf));
}

void CDataInputDig::CollectPages() {
  // Each page is read only if this mode built it. The error kinds are rebuilt from nothing, so
  // only bits 0x80..0x08 can be set: PE and OE checked give 0x88, and the three low bits end up
  // clear.
  if (!errorKinds_.empty()) {
    data_.errorKinds = 0;
    for (int code = 0; code < 5; ++code)
      if (errorKinds_[static_cast<size_t>(code)]->isChecked())
        data_.errorKinds |= search::ErrorKindBit(static_cast<uint32_t>(code));
  }
  if (idleLow_ != nullptr) {
    // Idle texts are trimmed here; the check-range texts below are taken untrimmed.
    data_.idleLowText = idleLow_->text().trimmed().toStdString();
    data_.idleHighText = idleHigh_->text().trimmed().toStdString();
  }
  if (dateLow_ != nullptr) {
    FromDate(dateLow_->date(), data_.dateLow);
    FromTime(timeLow_->time(), data_.timeLow);
    FromDate(dateHigh_->date(), data_.dateHigh);
    FromTime(timeHigh_->time(), data_.timeHigh);
  }
  if (checkKind_ != nullptr) {
    data_.checkKind = checkKind_->currentIndex() == 1 ? search::kCheckLrc : search::kCheckCrc16;
    data_.checkStartText = checkStart_->text().toStdString();
    data_.checkEndText = checkEnd_->text().toStdString();
  }
}

void CDataInputDig::OnDefault() {
  CollectPages();
  // Accept returns a message when it refuses the inputs; the dialog then stays open with the pages
  // as they are.
  if (auto message = data_.Accept()) {
    prompter_.Message(*message, platform::kCaptionConfirm, platform::Icon::Warning);
    return;
  }
  accept();
}

bool CDataInputDig::EditSearch(search::SearchCriteria& criteria, int32_t model,
                               platform::Prompter& prompter, CellLook look, QWidget* parent) {
  // The dialog edits a copy; criteria change only through ApplyTo after an accept.
  CDataInputDig dialog(search::DataInput::ForSearch(criteria, model), prompter, look, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.Data().ApplyTo(criteria);
  return true;
}

bool CDataInputDig::EditCells(TransmitCells& entry, int32_t model, platform::Prompter& prompter,
                              CellLook look, QWidget* parent) {
  CDataInputDig dialog(search::DataInput::ForTransmit(entry.cells, entry.count, entry.crcStart,
                                                      entry.crcEnd, entry.crcKind, model),
                       prompter, look, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  const search::DataInput& d = dialog.Data();
  // All five fields are copied back, including the check kind last chosen on the check-code page.
  entry.count = d.count;
  entry.cells = d.entries;
  entry.crcStart = d.checkRange.start;
  entry.crcEnd = d.checkRange.end;
  entry.crcKind = d.checkKind;
  return true;
}

bool CDataInputDig::EditSingleCell(settings::DataCell& cell, bool& present,
                                   platform::Prompter& prompter, CellLook look, QWidget* parent) {
  // present picks a count of 1 or 0 over the one-cell span.
  CDataInputDig dialog(search::DataInput::ForSingleCell(std::span(&cell, 1), present ? 1 : 0),
                       prompter, look, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  // An accepted empty edit sets present false and clears the cell to a default DataCell.
  present = dialog.Data().count > 0;
  cell = present ? dialog.Data().entries[0] : settings::DataCell{};
  return true;
}

bool CDataInputDig::EditPattern(settings::TriggerSetting& trigger, platform::Prompter& prompter,
                                CellLook look, QWidget* parent) {
  // A pattern ends at its first empty cell.
  int count = 0;
  // Stops at the first cell with code 0 or after kPatternCells cells, whichever comes first.
  while (count < settings::kPatternCells && trigger.pattern[static_cast<size_t>(count)].code != 0)
    ++count;
  CDataInputDig dialog(
      search::DataInput::ForTrigger(trigger.pattern, count, trigger.masks, trigger.ranges),
      prompter, look, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  const search::DataInput& d = dialog.Data();
  // All kPatternCells entries are copied, not just the new count, so d.entries must hold at least
  // that many and cells past the new end are overwritten too.
  std::copy_n(d.entries.begin(), settings::kPatternCells, trigger.pattern.begin());
  trigger.masks = d.masks;
  trigger.ranges = d.ranges;
  return true;
}

}  // namespace lmr::ui
