// The transmit entry list.
#include "settings/ui/CVkTxListCtrl.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

#include "settings/ui/PageWidgets.h"
#include "ui/QtText.h"

namespace lmr::ui {

// One row per transmit entry and two columns. Rows are cellPixels + 6 high, so a cell size of 14
// gives 20-pixel rows.
CVkTxListCtrl::CVkTxListCtrl(const QString& numberHeader, int numberWidth,
                             const QString& textHeader, int textWidth, int cellPixels,
                             QWidget* parent)
    : QTableWidget(settings::kTxEntryCount, 2, parent) {
  setHorizontalHeaderLabels({numberHeader, textHeader});
  // The text column is far wider than the view: its heading stays at its start.
  horizontalHeaderItem(1)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells are read-only; rows change only through FillRow and Fill.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  verticalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  setColumnWidth(0, numberWidth);
  setColumnWidth(1, textWidth);
  // Cells use a monospace CJK face, while the header uses a proportional one at a fixed 12 pixels.
  QFont cells("Noto Sans Mono CJK JP");
  cells.setStyleHint(QFont::Monospace);
  cells.setPixelSize(cellPixels);
  setFont(cells);
  QFont header("Noto Sans CJK JP");
  header.setPixelSize(12);
  horizontalHeader()->setFont(header);
  verticalHeader()->setDefaultSectionSize(cellPixels + 6);
}

// `row` is zero-based while the number glyph shows row + 1: row 0 is numbered entry 1. Both items
// are replaced each time.
void CVkTxListCtrl::FillRow(int row, const settings::TxEntries& entries,
                            const settings::TxPool& pool, bool hexView) {
  auto* number = new QTableWidgetItem(Q(EntryNumberText(row + 1)));
  number->setTextAlignment(Qt::AlignCenter);
  setItem(row, 0, number);
  setItem(row, 1,
          new QTableWidgetItem(Q(CellsText(settings::EntryCells(entries, pool, row), hexView))));
}

void CVkTxListCtrl::Fill(const settings::TxEntries& entries, const settings::TxPool& pool,
                         bool hexView) {
  for (int row = 0; row < settings::kTxEntryCount; ++row) FillRow(row, entries, pool, hexView);
}

// Single selection means at most one selected row; the first one is returned.
int CVkTxListCtrl::SelectedRow() const {
  auto rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

void CVkTxListCtrl::ShowRowStart(int row) {
  if (row < 0 || row >= rowCount()) return;
  // The text column is far wider than the view: a current cell in it would
  // keep the view scrolled to wherever it was clicked.
  setCurrentCell(row, 0);
  // Scrolls vertically to the row, then resets the horizontal bar to its minimum so that the text
  // is shown from its start.
  scrollTo(model()->index(row, 0));
  horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}

void CVkTxListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  // rowAt gives -1 below the last row, and the range check then skips the selection.
  int row = rowAt(event->position().toPoint().y());
  if (row >= 0 && row < settings::kTxEntryCount) selectRow(row);
  // Selects the row under the cursor before the base handler emits its double-click signals, so
  // handlers that read SelectedRow() see that row.
  QTableWidget::mouseDoubleClickEvent(event);
}

}  // namespace lmr::ui
