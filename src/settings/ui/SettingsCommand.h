// The main frame's "測定器設定" command: the settings dialog on a copy of the
// document's settings, with the instrument reached through the link.
#pragma once

#include <QWidget>
#include <functional>

#include "capture/Document.h"
#include "link/CAnalyzerLink.h"
#include "link/LinkWorker.h"
#include "platform/Prompter.h"
#include "settings/ui/CQmParameterDlg.h"
#include "ui/UiContext.h"

namespace lmr::ui {

// The dialog's remote commands over `link`, run by `worker`, each with the
// link's transfer flag set so that the live polling stays idle meanwhile.
SettingsRemote LinkSettingsRemote(link::CAnalyzerLink& link, link::LinkWorker& worker);

// The editors the pages open for instrument `model` (the data-input dialog's
// modes, which the frame supplies).
using EditorsFor = std::function<SettingsEditors(int32_t model)>;

// Runs the dialog; on OK the copy replaces the document's settings. Returns
// whether it closed with OK. Without a link or its worker the remote
// commands are off. The dialog shows the context's display flag, copies and
// pastes through its copy buffer and keeps its synchronisation boxes there;
// its pages edit cells with the editors `editorsFor` makes.
bool RunInstrumentSettings(QWidget* parent, capture::CLumarestDoc& doc, link::CAnalyzerLink* link,
                           link::LinkWorker* worker, bool connected, platform::Prompter& prompter,
                           UiContext& context, const EditorsFor& editorsFor);

// The dialogs a screenshot run opens: the settings dialog on page `tab` and a
// trigger condition dialog on condition `tab`, both for the model, protocol,
// interface and speed of the open capture (not yet shown).
QDialog* NewSettingsShot(const capture::CLumarestDoc& doc, platform::Prompter& prompter, int tab,
                         UiContext& context, const EditorsFor& editorsFor, QWidget* parent);
QDialog* NewTriggerShot(const capture::CLumarestDoc& doc, platform::Prompter& prompter, int condition,
                        QWidget* parent);

// The transmit messages a screenshot shows in entries 1 to 4: two text
// commands, a MODBUS request with its CRC cells and a text ending in a break.
void StoreExampleMessages(settings::MeasurementSettings& s);

}  // namespace lmr::ui
