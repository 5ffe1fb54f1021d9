// The list of the fifty transmit entries, one row each: the entry's number
// glyph and its cells as text. Used by the transmit page and the transmit pane.
#pragma once

#include <QTableWidget>

#include "settings/TxList.h"

namespace lmr::ui {

class CVkTxListCtrl : public QTableWidget {
  Q_OBJECT
 public:
  // `numberHeader`/`textHeader`: the two column titles; widths in pixels.
  CVkTxListCtrl(const QString& numberHeader, int numberWidth, const QString& textHeader,
                int textWidth, int cellPixels, QWidget* parent = nullptr);
  void Fill(const settings::TxEntries& entries, const settings::TxPool& pool, bool hexView);
  void FillRow(int row, const settings::TxEntries& entries, const settings::TxPool& pool,
               bool hexView);
  // The selected row, or -1.
  int SelectedRow() const;
  // Makes `row` the current one and scrolls it into view from its first
  // column: its number and the start of its text.
  void ShowRowStart(int row);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace lmr::ui
