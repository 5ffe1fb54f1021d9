// The dialogs a screenshot run can open over the main window by name
// (`lumarest --dialog NAME[:TAB]`), so that every dialog can be looked at
// without a person clicking through the menus.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

namespace lmr::ui {

class CMainFrame;

// Builds the named dialog for `frame` (as its parent) with the page of tab
// `tab` (from 0) selected and returns it, not yet shown; the caller shows it
// and deletes it. A dialog without tabs ignores `tab`.
using DialogShot = std::function<QDialog*(CMainFrame& frame, int tab)>;

// The dialog of `name`, or null when no dialog has that name.
const DialogShot* FindDialogShot(const QString& name);

// Every name, in the order of the table.
QStringList DialogShotNames();

// "NAME" or "NAME:TAB" split into its name and tab (0 when none is given);
// false for an unknown name or a tab that is not a number from 0.
bool ParseDialogShot(const QString& text, QString& name, int& tab);

// Fills the first transmit entries of the document's settings with example
// messages and shows the transmit pane (as simulation mode shows it).
void ShowTransmitPaneShot(CMainFrame& frame);

// Shows the message pane and, once the capture is decoded, chooses the
// message of `row` (its records highlighted in the data view).
void ShowMessagePaneShot(CMainFrame& frame, int row);

}  // namespace lmr::ui
