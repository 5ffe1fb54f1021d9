// The protocol and communication pages.
#include "settings/ui/CTabQmParaCom.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "settings/ui/PageWidgets.h"
#include "ui/QtText.h"

namespace lmr::ui {

CTabQmParaProtocol::CTabQmParaProtocol(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  protocol_ = NewCombo(this, "protocol");
  int row = 0;
  AddRow(grid, row, "プロトコル", protocol_);
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(2, 1);
  // activated fires only on a user's choice, not when Load refills the combo, so loading never
  // triggers a protocol change.
  connect(protocol_, &QComboBox::activated, this, [this](int index) {
    if (onChange) onChange(index);
  });
}

void CTabQmParaProtocol::Load(const settings::ProtocolPage& page) {
  FillCombo(protocol_, page.items, page.selected);
}

namespace {
// Combo boxes of the page: object name, label, column of the grid.
struct ComboSpec {
  const char* name;
  const char* label;
  int column;
};
// Column 0 or 2 picks one of two stacks of rows; within a column rows follow this order.
constexpr ComboSpec kCombos[] = {
    {"mode", "モード", 0},           {"interface", "デバイス", 0},
    {"voltage", "電圧", 0},          {"outputType", "出力タイプ", 0},
    {"role", "ｼﾐｭﾚｰｼｮﾝﾓｰﾄﾞ", 0},     {"polarity", "極性", 0},
    {"connection", "接続", 0},       {"sendOutput", "送信時出力", 0},
    {"sdTermination", "SD 終端抵抗", 0}, {"rdTermination", "RD 終端抵抗", 0},
    {"speed", "速度", 2},            {"dataBits", "データ長", 2},
    {"parity", "パリティ", 2},       {"stopBits", "ストップ", 2},
    {"cpol", "クロック極性CPOL", 2}, {"cpha", "クロック位相CPHA", 2},
    {"selectLevel", "セレクト極性SS", 2}, {"bitOrder", "ビット順", 2},
    {"addressLength", "アドレス長", 2},   {"modbusKind", "種類", 2},
};
}  // namespace

CTabQmParaCom::CTabQmParaCom(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  int rows[2] = {0, 0};
  for (const auto& spec : kCombos) {
    auto* box = NewCombo(this, spec.name);
    combos_[spec.name] = box;
    // column / 2 selects the row counter: "speed" at column 2 uses rows[1], "mode" at column 0
    // uses rows[0].
    int& row = rows[spec.column / 2];
    // The speed combo takes two more rows: the 速度任意 box with its edit beside it, then the note
    // label spanning both columns.
    if (std::string(spec.name) == "speed") {
      QLabel* label = AddRow(grid, row, spec.label, box, spec.column);
      rows_[std::string(spec.name) + ".label"] = label;
      arbitrary_ = new QCheckBox("速度任意", this);
      arbitrary_->setObjectName("arbitrary");
      speedEdit_ = NewEdit(this, "arbitrarySpeed");
      grid->addWidget(arbitrary_, row, spec.column);
      grid->addWidget(speedEdit_, row, spec.column + 1);
      ++row;
      actual_ = new QLabel(this);
      actual_->setObjectName("actualSpeed");
      grid->addWidget(actual_, row, spec.column, 1, 2);
      ++row;
      continue;
    }
    QLabel* label = AddRow(grid, row, spec.label, box, spec.column);
    rows_[std::string(spec.name) + ".label"] = label;
  }
  // The address goes below the last column-2 combo and takes at most three characters.
  address_ = NewEdit(this, "address");
  address_->setMaxLength(3);
  addressLabel_ = AddRow(grid, rows[1], "アドレス(16進数)", address_, 2);
  // The stretch row sits below the longer column, keeping both stacks at the top.
  grid->setRowStretch(std::max(rows[0], rows[1]), 1);
  grid->setColumnStretch(4, 1);

  // Toggling swaps which speed control is enabled and recomputes the note.
  connect(arbitrary_, &QCheckBox::toggled, this, [this] {
    UpdateArbitrary();
    UpdateNote();
  });
  connect(speedEdit_, &QLineEdit::textEdited, this, [this] { UpdateNote(); });
  connect(combos_["interface"], &QComboBox::activated, this, [this](int index) {
    if (onInterfaceChange) onInterfaceChange(index);
  });
}

QComboBox* CTabQmParaCom::Combo(const char* name) const {
  auto it = combos_.find(name);
  return it == combos_.end() ? nullptr : it->second;
}

void CTabQmParaCom::Load(const settings::ComPage& p) {
  // shown_ keeps the loaded page, including its item lists, for UpdateNote to compute the speed
  // note from.
  shown_ = p;
  FillCombo(combos_["mode"], p.modeItems, p.mode);
  FillCombo(combos_["interface"], p.interfaceItems, p.lineInterface);
  FillCombo(combos_["voltage"], p.ttlItems, p.ttlLevel);
  FillCombo(combos_["outputType"], p.outputTypeItems, p.outputType);
  FillCombo(combos_["role"], p.simulationRoleItems, p.simulationRole);
  FillCombo(combos_["polarity"], p.polarityItems, p.polarity);
  FillCombo(combos_["connection"], p.connectionItems, p.connection);
  FillCombo(combos_["sendOutput"], p.sendOutputItems, p.sendOutput);
  FillCombo(combos_["sdTermination"], p.terminationItems, p.sdTermination);
  FillCombo(combos_["rdTermination"], p.terminationItems, p.rdTermination);
  FillCombo(combos_["speed"], p.speedItems, p.speed);
  FillCombo(combos_["dataBits"], p.dataBitItems, p.dataBits);
  FillCombo(combos_["parity"], p.parityItems, p.parity);
  FillCombo(combos_["stopBits"], p.stopBitItems, p.stopBits);
  FillCombo(combos_["cpol"], p.bitItems, p.cpol);
  FillCombo(combos_["cpha"], p.bitItems, p.cpha);
  FillCombo(combos_["selectLevel"], p.selectLevelItems, p.selectLevel);
  FillCombo(combos_["bitOrder"], p.bitOrderItems, p.bitOrder);
  FillCombo(combos_["addressLength"], p.addressLengthItems, p.addressLength);
  FillCombo(combos_["modbusKind"], p.modbusKindItems, p.modbusKind);
  {
    // Blocking toggled keeps UpdateNote from syncing the previous speed text into shown_; both
    // updates run at the end instead.
    QSignalBlocker block(arbitrary_);
    arbitrary_->setChecked(p.arbitrary);
  }
  speedEdit_->setText(Q(p.arbitrarySpeed));
  address_->setText(Q(p.address));

  // A combo and its label share one visibility flag; hidden combos still keep an index, and Sync
  // copies it.
  settings::ComVisibility v = p.Visibility();
  auto show = [this](const char* name, bool visible) {
    combos_[name]->setVisible(visible);
    rows_[std::string(name) + ".label"]->setVisible(visible);
  };
  for (const char* n : {"voltage", "outputType", "role"}) show(n, v.ttl);
  for (const char* n : {"sendOutput", "sdTermination", "rdTermination"}) show(n, v.rs422);
  for (const char* n : {"polarity", "connection", "dataBits", "parity", "stopBits"})
    show(n, v.serial);
  for (const char* n : {"cpol", "cpha", "selectLevel", "bitOrder"}) show(n, v.spi);
  show("addressLength", v.i2c);
  show("modbusKind", v.modbus);
  address_->setVisible(v.i2c);
  addressLabel_->setVisible(v.i2c);
  actual_->setVisible(v.actualSpeed);
  UpdateArbitrary();
  UpdateNote();
}

void CTabQmParaCom::Sync(settings::ComPage& p) const {
  // combos_.at throws for a name not in kCombos; every name used here is one of them.
  auto at = [this](const char* name) { return combos_.at(name)->currentIndex(); };
  p.mode = at("mode");
  p.lineInterface = at("interface");
  p.ttlLevel = at("voltage");
  p.outputType = at("outputType");
  p.simulationRole = at("role");
  p.polarity = at("polarity");
  p.connection = at("connection");
  p.sendOutput = at("sendOutput");
  p.sdTermination = at("sdTermination");
  p.rdTermination = at("rdTermination");
  p.speed = at("speed");
  p.dataBits = at("dataBits");
  p.parity = at("parity");
  p.stopBits = at("stopBits");
  p.cpol = at("cpol");
  p.cpha = at("cpha");
  p.selectLevel = at("selectLevel");
  p.bitOrder = at("bitOrder");
  p.addressLength = at("addressLength");
  p.modbusKind = at("modbusKind");
  p.arbitrary = arbitrary_->isChecked();
  p.arbitrarySpeed = S(speedEdit_->text());
  p.address = S(address_->text());
}

void CTabQmParaCom::UpdateArbitrary() {
  // Exactly one of the speed combo and the typed speed is enabled.
  combos_["speed"]->setEnabled(!arbitrary_->isChecked());
  speedEdit_->setEnabled(arbitrary_->isChecked());
}

void CTabQmParaCom::UpdateNote() {
  // Syncing first lets the note follow the controls as they are now, for instance a speed just
  // typed.
  Sync(shown_);
  actual_->setText(Q(shown_.SpeedNote()));
}

}  // namespace lmr::ui
