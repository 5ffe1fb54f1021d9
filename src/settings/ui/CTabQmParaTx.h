// The transmit page "送信データ" of the settings dialog: the fifty entries
// with edit, copy, paste and erase.
#pragma once

#include <QPushButton>
#include <QWidget>
#include <functional>

#include "settings/SettingsPages.h"
#include "settings/TxList.h"
#include "settings/ui/CVkTxListCtrl.h"

namespace lmr::ui {

// Edits one entry (its cells and CRC range) in the data-input dialog; false
// when cancelled.
using TxEditor = std::function<bool(QWidget* parent, settings::TxCopyBuffer& entry)>;

class CTabQmParaTx : public QWidget {
  Q_OBJECT
 public:
  // "コピー" fills `copyBuffer` and "ペースト" empties it into an entry; it is
  // the program's one copy buffer, which the data view's copy fills too.
  explicit CTabQmParaTx(settings::TxCopyBuffer& copyBuffer, QWidget* parent = nullptr);
  // The page edits `page` (the dialog's copy of the list) in place.
  void Load(settings::TxPage* page, bool hexView);
  void SetEditor(TxEditor editor) { editor_ = std::move(editor); }
  CVkTxListCtrl* List() const { return list_; }
  void Edit();
  void Copy();
  void Paste();
  void Erase();

 private:
  settings::TxCopyBuffer& copyBuffer_;
  settings::TxPage* page_ = nullptr;
  bool hexView_ = false;
  TxEditor editor_;
  CVkTxListCtrl* list_;
};

}  // namespace lmr::ui
