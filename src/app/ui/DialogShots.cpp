// The table of dialogs a screenshot run can open: one line per dialog.
#include "app/ui/DialogShots.h"

#include <QTabWidget>
#include <utility>
#include <vector>

#include "app/ProgramOptions.h"
#include "app/ui/CConfigDlg.h"
#include "app/ui/CMainFrame.h"
#include "export/ui/CExport.h"
#include "view/ui/CLumarestView.h"
#include "settings/ui/SettingsCommand.h"

namespace lmr::ui {
namespace {

// Selects page `tab` of the dialog's first tab widget (when it has one).
QDialog* OnTab(QDialog* dialog, int tab) {
  if (auto* tabs = dialog->findChild<QTabWidget*>()) tabs->setCurrentIndex(tab);
  return dialog;
}

const std::vector<std::pair<QString, DialogShot>>& Table() {
  static const std::vector<std::pair<QString, DialogShot>> table = {
      {"environment",
       [](CMainFrame& f, int tab) { return OnTab(new CConfigDlg(app::Options(), &f), tab); }},
      {"export",
       [](CMainFrame& f, int) {
         return NewExportDialog(f.View()->Document(), f.View()->MessagePrompter(), &f);
       }},
      {"settings",
       [](CMainFrame& f, int tab) {
         return NewSettingsShot(f.View()->Document(), f.View()->MessagePrompter(), tab, &f);
       }},
      {"trigger",
       [](CMainFrame& f, int tab) { return NewTriggerShot(f.View()->Document(), f.View()->MessagePrompter(), tab, &f); }},
  };
  return table;
}

}  // namespace

const DialogShot* FindDialogShot(const QString& name) {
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
