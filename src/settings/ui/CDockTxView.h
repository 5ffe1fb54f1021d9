// The docked transmit pane "送信 ビュー": the fifty transmit entries of the
// live settings; selecting one sends it (the instrument transmits the entry
// that the "GT" command names), and the selection clears after three 20 ms
// ticks so the same entry can be sent again.
#pragma once

#include <QDockWidget>
#include <QTimer>
#include <functional>

#include "settings/MeasurementSettings.h"
#include "settings/ui/CVkTxListCtrl.h"

namespace lmr::ui {

class CDockTxView : public QDockWidget {
  Q_OBJECT
 public:
  explicit CDockTxView(QWidget* parent = nullptr);
  void RefreshTxView(const settings::MeasurementSettings& s, bool hexView);
  CVkTxListCtrl* List() const { return list_; }
  // The row that became selected (0..49); the main frame sends it.
  std::function<void(int)> onSelect;

 private:
  CVkTxListCtrl* list_;
  QTimer timer_;
  int ticks_ = 0;
};

}  // namespace lmr::ui
