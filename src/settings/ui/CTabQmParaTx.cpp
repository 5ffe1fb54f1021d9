// The transmit page.
#include "settings/ui/CTabQmParaTx.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lmr::ui {

// Builds the entry list above a row of edit, copy, paste and erase buttons, each wired to its
// member slot through the table below.
CTabQmParaTx::CTabQmParaTx(settings::TxCopyBuffer& copyBuffer, QWidget* parent)
    : QWidget(parent), copyBuffer_(copyBuffer) {
  auto* layout = new QVBoxLayout(this);
  list_ = new CVkTxListCtrl("番号", 40, "送信内容", 2300, 17, this);
  list_->setObjectName("txList");
  layout->addWidget(list_, 1);
  auto* row = new QHBoxLayout;
  struct Button {
    const char* text;
    const char* name;
    // A member-function pointer, so one loop can connect all four buttons.
    void (CTabQmParaTx::*slot)();
  };
  const Button buttons[] = {{"編集", "edit", &CTabQmParaTx::Edit},
                            {"コピー", "copy", &CTabQmParaTx::Copy},
                            {"ペースト", "paste", &CTabQmParaTx::Paste},
                            {"消去", "erase", &CTabQmParaTx::Erase}};
  for (const auto& b : buttons) {
    auto* button = new QPushButton(b.text, this);
    button->setObjectName(b.name);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, b.slot);
    row->addWidget(button);
  }
  row->addStretch(1);
  layout->addLayout(row);
  // A double-click acts like the edit button on the selected row.
  connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { Edit(); });
}

// page must not be null, and its pool is dereferenced here; hexView chooses how cells are shown.
void CTabQmParaTx::Load(settings::TxPage* page, bool hexView) {
  page_ = page;
  hexView_ = hexView;
  list_->Fill(page_->entries, *page_->pool, hexView_);
}

void CTabQmParaTx::Edit() {
  // Nothing happens when no row is selected (SelectedRow below 0), before Load, or when no editor
  // is set.
  int row = list_->SelectedRow();
  if (row < 0 || !page_ || !editor_) return;
  // The editor works on a copy of the entry, which is written back only when the editor returns
  // true.
  settings::TxCopyBuffer entry = settings::CopyTxEntry(page_->entries, *page_->pool, row);
  if (!editor_(this, entry)) return;
  settings::PasteTxEntry(page_->entries, *page_->pool, row, entry);
  // After an edit the whole list is refilled, while paste and erase refill only their own row.
  list_->Fill(page_->entries, *page_->pool, hexView_);
  list_->ShowRowStart(row);
}

void CTabQmParaTx::Copy() {
  int row = list_->SelectedRow();
  if (row < 0 || !page_) return;
  // Replaces whatever the shared buffer held.
  copyBuffer_ = settings::CopyTxEntry(page_->entries, *page_->pool, row);
}

void CTabQmParaTx::Paste() {
  int row = list_->SelectedRow();
  if (row < 0 || !page_) return;
  settings::PasteTxEntry(page_->entries, *page_->pool, row, copyBuffer_);
  list_->FillRow(row, page_->entries, *page_->pool, hexView_);
  list_->ShowRowStart(row);
}

void CTabQmParaTx::Erase() {
  int row = list_->SelectedRow();
  if (row < 0 || !page_) return;
  // The row stays in the list and is redrawn in its erased state.
  settings::EraseTxEntry(page_->entries, *page_->pool, row);
  list_->FillRow(row, page_->entries, *page_->pool, hexView_);
  list_->ShowRowStart(row);
}

}  // namespace lmr::ui
