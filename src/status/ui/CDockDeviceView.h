// The dockable status pane "タイマー・カウンタ ビュー": the instrument's timers,
// counters, received and error counts, trigger counts and line voltages of
// the current capture as a two-column property list.
#pragma once

#include <QDockWidget>
#include <QTreeWidget>
#include <vector>

#include "capture/CaptureStore.h"
#include "status/StatusPaneModel.h"

namespace lmr::ui {

class CDockDeviceView : public QDockWidget {
  Q_OBJECT
 public:
  explicit CDockDeviceView(QWidget* parent = nullptr);

  // Rebinds the pane to a capture and rebuilds every item.
  void Rebuild(const capture::CaptureInfo& info);
  // Rewrites only the values that changed since they were last shown.
  void Refresh();

  QTreeWidget* Tree() const { return tree_; }
  // The tree item of model node i (for tests).
  QTreeWidgetItem* ItemOf(int node) const { return items_[static_cast<size_t>(node)]; }
  const status::StatusPaneModel& Model() const { return model_; }

 private:
  QTreeWidget* tree_;
  status::StatusPaneModel model_;
  std::vector<QTreeWidgetItem*> items_;
  const capture::CaptureInfo* info_ = nullptr;
};

}  // namespace lmr::ui
