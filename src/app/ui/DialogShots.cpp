// The table of dialogs a screenshot run can open: one line per dialog.
#include "app/ui/DialogShots.h"

#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <memory>
#include <utility>
#include <vector>

#include "app/ui/CConfigDlg.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/DataInputEditors.h"
#include "app/ui/QtPlatform.h"
#include "decode/ui/CMessagePane.h"
#include "export/ui/CExport.h"
#include "link/ui/CMoniterCapture.h"
#include "link/ui/CMoniterProgramUp.h"
#include "link/ui/CMoniterReceive.h"
#include "platform/Prompter.h"
#include "search/SearchCommand.h"
#include "search/ui/CDataInputDig.h"
#include "settings/ui/CDockTxView.h"
#include "settings/ui/SettingsCommand.h"
#include "view/ui/CLumarestView.h"

namespace lmr::ui {
namespace {

// Selects page `tab` of the dialog's first tab widget (when it has one).
QDialog* OnTab(QDialog* dialog, int tab) {
  // findChild searches all descendants and takes the first tab widget it meets; without one the
  // dialog is returned unchanged.
  if (auto* tabs = dialog->findChild<QTabWidget*>()) tabs->setCurrentIndex(tab);
  return dialog;
}

// The data-input dialog on `data`, on page `tab`.
QDialog* DataInput(CMainFrame& f, search::DataInput data, int tab) {
  // The dialog is a child of the frame, and its look pairs the frame's glyphs with the hex-view
  // option.
  auto* dialog = new CDataInputDig(std::move(data), f.Prompter(),
                                   {f.Context().glyphs, f.Context().options.hexView}, &f);
  dialog->SelectTab(tab);
  return dialog;
}

// The example transmit message with a CRC (entry 3 of the examples).
search::DataInput TransmitExample(int32_t model) {
  // A scratch settings object holds the examples and is freed on return; index 2 is the third
  // entry, and the check kind is always kCheckCrc16.
  auto s = std::make_unique<settings::MeasurementSettings>();
  StoreExampleMessages(*s);
  const auto cells = settings::TxEntryCells(*s, 2);
  const settings::TxEntry& entry = s->txEntries[2];
  return search::DataInput::ForTransmit(cells, static_cast<int>(cells.size()), entry.crcStart,
                                        entry.crcEnd, search::kCheckCrc16, model);
}

// Keeps the box a message would be shown in instead of showing it.
class BoxPrompter final : public platform::Prompter {
 public:
  explicit BoxPrompter(QWidget* parent) : parent_(parent) {}
  // Each call deletes the box kept before, so only the last one survives, and answers Ok without
  // showing anything; the caller takes over the box.
  platform::Answer Message(const std::string& text, const std::string& caption, platform::Icon icon,
                           platform::Buttons buttons) override {
    delete box;
    box = NewMessageBox(parent_, text, caption, icon, buttons);
    return platform::Answer::Ok;
  }
  void Busy(bool) override {}
  void Pump() override {}
  QMessageBox* box = nullptr;

 private:
  QWidget* parent_;
};

// The firmware dialog at work on the capture open in the window, which is no
// update file: the refusal comes up over it once its link is open.
QDialog* FirmwareRefusal(CMainFrame& f) {
  // The document's path is the file the dialog will be handed.
  const QString notFirmware = QString::fromStdString(f.Document().PathName().string());
  // The callback is built before the dialog exists, so it reaches the dialog through a shared
  // QPointer filled in afterwards; the QPointer turns null if the dialog is deleted before the
  // link opens.
  auto dialog = std::make_shared<QPointer<CMoniterProgramUp>>();
  *dialog = f.NewFirmwareDialog([dialog, notFirmware](bool opened) {
    CMoniterProgramUp* d = *dialog;
    if (!opened || d == nullptr) return;
    // Replacing chooseFile makes ChooseFile take the document path without asking, and StartUpdate
    // then meets a file that is no update file.
    d->chooseFile = [notFirmware] { return notFirmware; };
    d->ChooseFile();
    d->StartUpdate();
  });
  // Null when the frame has no link or no worker.
  return *dialog;
}

const std::vector<std::pair<QString, DialogShot>>& Table() {
  // Built once, on the first call; its order is the order DialogShotNames gives.
  static const std::vector<std::pair<QString, DialogShot>> table = {
      {"environment",
       [](CMainFrame& f, int tab) { return OnTab(new CConfigDlg(f.Context().options, &f), tab); }},
      // At work against the instrument (--simulate): the list being fetched,
      // the base screen being captured, the dialog's own link being opened.
      {"stored-files", [](CMainFrame& f, int) -> QDialog* { return f.NewStoredFilesDialog(); }},
      {"screen-capture",
       [](CMainFrame& f, int) -> QDialog* {
         CMoniterCapture* d = f.NewScreenCaptureDialog();
         // Capture runs only when the frame could make the dialog.
         if (d) d->Capture(false);
         return d;
       }},
      {"firmware", [](CMainFrame& f, int) -> QDialog* { return f.NewFirmwareDialog(); }},
      {"firmware-refused", [](CMainFrame& f, int) { return FirmwareRefusal(f); }},
      // The box a search that finds nothing shows.
      {"not-found",
       [](CMainFrame& f, int) -> QDialog* {
         // The prompter lives only for this call; what is returned is the last box ReportOutcome
         // asked for, or null when it asked for none.
         BoxPrompter boxes(&f);
         search::ReportOutcome(boxes, search::SearchOutcome::kNotFound);
         return boxes.box;
       }},
      {"export",
       [](CMainFrame& f, int) {
         return NewExportDialog(f.View()->Document(), f.Context().options,
                                f.View()->MessagePrompter(), &f);
       }},
      {"settings",
       [](CMainFrame& f, int tab) {
         platform::Prompter& prompter = f.View()->MessagePrompter();
         UiContext& context = f.Context();
         // Each model gets editors of its own; they hold context.options.crcType by reference, so
         // an OK in the transmit editor changes that option, and cells are drawn with the hex view
         // off.
         const auto editorsFor = [&prompter, &context](int32_t model) {
           return DataInputEditors(prompter, model, {context.glyphs, false},
                                   context.options.crcType);
         };
         return NewSettingsShot(f.View()->Document(), prompter, tab, context, editorsFor, &f);
       }},
      {"trigger",
       [](CMainFrame& f, int tab) {
         return NewTriggerShot(f.View()->Document(), f.View()->MessagePrompter(), tab, &f);
       }},
      {"search",
       [](CMainFrame& f, int tab) {
         // The view's current criteria are copied before the dialog is built.
         search::SearchCriteria criteria = f.View()->Search().criteria;
         return DataInput(f, search::DataInput::ForSearch(criteria, f.Document().settings.model),
                          tab);
       }},
      {"transmit-data",
       [](CMainFrame& f, int tab) {
         return DataInput(f, TransmitExample(f.Document().settings.model), tab);
       }},
      {"trigger-pattern",
       [](CMainFrame& f, int tab) {
         const std::vector<settings::DataCell> cells = {{1, 'S'}, {50, 0}, {60, 0}, {61, 1}};
         std::array<settings::PatternMask, 4> masks{};
         masks[0] = {0x80, 0x01};
         std::array<settings::PatternRange, 4> ranges{};
         ranges[1] = {1, '0', 1, '9'};
         // Four cells; only the first has a mask and only the second a range, and the rest stay
         // zero-initialised.
         return DataInput(f, search::DataInput::ForTrigger(cells, 4, masks, ranges), tab);
       }},
      {"single-cell",
       [](CMainFrame& f, int tab) {
         const settings::DataCell cell{1, 0x02};
         return DataInput(f, search::DataInput::ForSingleCell(std::span(&cell, 1), 1), tab);
       }},
  };
  return table;
}

}  // namespace

void ShowTransmitPaneShot(CMainFrame& frame) {
  // The examples go into the document's own settings, not a copy, so what is stored stays in the
  // document.
  settings::MeasurementSettings& s = frame.Document().settings;
  StoreExampleMessages(s);
  frame.TxPane()->RefreshTxView(s, false);
  frame.TxPane()->show();
}

void ShowMessagePaneShot(CMainFrame& frame, int row) {
  CMessagePane* pane = frame.MessagePane();
  pane->show();
  // The rows come from the worker: the choice waits until it is done.
  auto* wait = new QTimer(pane);
  wait->setInterval(20);
  QObject::connect(wait, &QTimer::timeout, pane, [pane, wait, row] {
    if (pane->Busy()) return;
    wait->deleteLater();
    if (row >= pane->Model()->rowCount()) return;
    pane->Table()->selectRow(row);
  });
  wait->start();
}

const DialogShot* FindDialogShot(const QString& name) {
  // A linear search in which the first entry with the name wins; the pointer stays valid because
  // the table is static.
  for (const auto& [key, open] : Table())
    if (key == name) return &open;
  return nullptr;
}

QStringList DialogShotNames() {
  QStringList names;
  for (const auto& entry : Table()) names.append(entry.first);
  return names;
}

bool ParseDialogShot(const QString& text, QString& name, int& tab) {
  // The text is split at the first colon: "export:2" gives export and 2, and "export" gives tab 0,
  // while "export:" or "export:-1" fail because toInt finds no number or the tab is negative. name
  // and tab are written even when false is returned.
  const qsizetype colon = text.indexOf(':');
  name = colon < 0 ? text : text.left(colon);
  tab = 0;
  if (colon >= 0) {
    bool ok = false;
    tab = text.mid(colon + 1).toInt(&ok);
    if (!ok || tab < 0) return false;
  }
  return FindDialogShot(name) != nullptr;
}

}  // namespace lmr::ui
