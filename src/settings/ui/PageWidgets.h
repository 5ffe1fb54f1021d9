// Small pieces the settings dialog's pages share: combo boxes filled from a
// page model's choices, and a labelled grid row.
#pragma once

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QString>

#include "settings/PageInput.h"

namespace lmr::ui {

// Replaces the items and selects `index` without emitting a change.
void FillCombo(QComboBox* box, const settings::Choices& items, int index);
// A combo box whose changes by the user reach `onChange`.
QComboBox* NewCombo(QWidget* parent, const QString& name);
QLineEdit* NewEdit(QWidget* parent, const QString& name, bool rightAligned = true);

// Adds "text" and `field` as the next row of `grid` and returns the label.
QLabel* AddRow(QGridLayout* grid, int& row, const QString& text, QWidget* field, int column = 0);

}  // namespace lmr::ui
