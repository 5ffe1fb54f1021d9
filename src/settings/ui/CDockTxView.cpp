// The transmit pane.
#include "settings/ui/CDockTxView.h"

namespace lmr::ui {

CDockTxView::CDockTxView(QWidget* parent) : QDockWidget("送信 ビュー", parent) {
  setObjectName("txPane");
  list_ = new CVkTxListCtrl("No.", 30, "送信文字", 150, 14, this);
  list_->setObjectName("txPaneList");
  setWidget(list_);
  timer_.setInterval(20);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // ticks_ is reset on each selection, so the third 20 ms timeout, about 60 ms after it, stops
    // the timer and clears the selection; the same row can then be chosen and sent again.
    if (++ticks_ < 3) return;
    timer_.stop();
    list_->clearSelection();
  });
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    int row = list_->SelectedRow();
    // A negative row sends nothing and leaves the timer as it is.
    if (row < 0) return;
    if (onSelect) onSelect(row);
    ticks_ = 0;
    timer_.start();
  });
}

void CDockTxView::RefreshTxView(const settings::MeasurementSettings& s, bool hexView) {
  list_->Fill(s.txEntries, s.txCells, hexView);
}

}  // namespace lmr::ui
