// Small pieces the settings dialog's pages share: combo boxes filled from a
// page model's choices, and a labelled grid row.
#pragma once

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QString>

#include <span>
#include <string>

#include "settings/MeasurementSettings.h"
#include "settings/PageInput.h"

namespace lmr::ui {

// Replaces the items and selects `index` without emitting a change.
void FillCombo(QComboBox* box, const settings::Choices& items, int index);
// A combo box whose changes by the user reach `onChange`.
QComboBox* NewCombo(QWidget* parent, const QString& name);
QLineEdit* NewEdit(QWidget* parent, const QString& name, bool rightAligned = true);

// The cells as lists and labels show them (up to the first cell they do not show).
std::string CellsText(std::span<const settings::DataCell> cells, bool hexView);
// The glyph that numbers transmit entry `n` (1..50).
std::string EntryNumberText(int n);

// Adds "text" and `field` as the next row of `grid` and returns the label.
QLabel* AddRow(QGridLayout* grid, int& row, const QString& text, QWidget* field, int column = 0);

}  // namespace lmr::ui
