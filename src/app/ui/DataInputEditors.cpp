// The settings pages' editors on the data-input dialog.
#include "app/ui/DataInputEditors.h"

#include <optional>
#include <vector>

#include "search/ui/CDataInputDig.h"

namespace lmr::ui {

SettingsEditors DataInputEditors(platform::Prompter& prompter, int32_t model, CellLook look,
                                 int& checkKind) {
  SettingsEditors editors;
  // The entry is copied into the dialog's cells and written back, with the check kind, only when
  // EditCells returns true, so a cancelled edit leaves entry and checkKind as they were.
  editors.transmit = [&prompter, model, look, &checkKind](QWidget* parent,
                                                          settings::TxCopyBuffer& entry) {
    CDataInputDig::TransmitCells cells;
    cells.count = entry.count;
    cells.cells = entry.cells;
    cells.crcStart = entry.crcStart;
    cells.crcEnd = entry.crcEnd;
    // The kind comes from the shared checkKind, not from the entry.
    cells.crcKind = checkKind;
    if (!CDataInputDig::EditCells(cells, model, prompter, look, parent)) return false;
    entry.count = cells.count;
    entry.cells = cells.cells;
    entry.crcStart = cells.crcStart;
    entry.crcEnd = cells.crcEnd;
    checkKind = cells.crcKind;
    return true;
  };
  editors.pattern = [&prompter, look](QWidget* parent, settings::TriggerSetting& trigger) {
    return CDataInputDig::EditPattern(trigger, prompter, look, parent);
  };
  // A frame code is one cell or none.
  editors.cell = [&prompter, look](QWidget* parent, const std::vector<settings::DataCell>& cells)
      -> std::optional<std::vector<settings::DataCell>> {
    // An empty list opens a default cell marked absent. Cancel gives nullopt, a cell left absent
    // gives an empty list, and otherwise one cell comes back; from a list of two, only the first
    // is edited and the second is dropped.
    settings::DataCell cell = cells.empty() ? settings::DataCell{} : cells.front();
    bool present = !cells.empty();
    if (!CDataInputDig::EditSingleCell(cell, present, prompter, look, parent)) return std::nullopt;
    if (!present) return std::vector<settings::DataCell>{};
    return std::vector<settings::DataCell>{cell};
  };
  return editors;
}

}  // namespace lmr::ui
