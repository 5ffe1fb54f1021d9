// Shared helpers of the settings pages.
#include "settings/ui/PageWidgets.h"

#include <QSignalBlocker>

#include "search/CellText.h"
#include "ui/QtText.h"
#include "view/CellGlyph.h"

namespace lmr::ui {

void FillCombo(QComboBox* box, const settings::Choices& items, int index) {
  // The blocker suppresses change signals while the items are cleared and refilled, which makes
  // loading a page distinct from a user edit.
  QSignalBlocker block(box);
  box->clear();
  // Each item carries its choice code as user data.
  for (const auto& item : items) box->addItem(Q(item.text), item.code);
  // An empty choice list selects -1 whatever `index` says.
  box->setCurrentIndex(items.empty() ? -1 : index);
}

QComboBox* NewCombo(QWidget* parent, const QString& name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return box;
}

QLineEdit* NewEdit(QWidget* parent, const QString& name, bool rightAligned) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  if (rightAligned) edit->setAlignment(Qt::AlignRight);
  return edit;
}

std::string CellsText(std::span<const settings::DataCell> cells, bool hexView) {
  std::string out;
  // search::CellText turns the cells into glyph codes, and each glyph's text is appended in order.
  for (uint16_t code : search::CellText(cells, static_cast<int>(cells.size()), hexView))
    out += view::CellGlyph(code).text;
  return out;
}

std::string EntryNumberText(int n) { return view::CellGlyph(search::EntryNumberGlyph(n)).text; }

QLabel* AddRow(QGridLayout* grid, int& row, const QString& text, QWidget* field, int column) {
  auto* label = new QLabel(text);
  // Making the label the field's buddy lets the label's mnemonic move focus to the field.
  label->setBuddy(field);
  grid->addWidget(label, row, column);
  grid->addWidget(field, row, column + 1);
  // Advances the caller's row counter, so consecutive calls stack rows downward.
  ++row;
  return label;
}

}  // namespace lmr::ui
