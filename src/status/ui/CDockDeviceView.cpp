// The status pane's property list.
#include "status/ui/CDockDeviceView.h"

#include <QHeaderView>

namespace lmr::ui {

CDockDeviceView::CDockDeviceView(QWidget* parent)
    : QDockWidget("タイマー・カウンタ ビュー", parent), tree_(new QTreeWidget(this)) {
  setObjectName("DeviceStatusPane");
  tree_->setObjectName("DeviceStatusGrid");
  tree_->setColumnCount(2);
  tree_->setHeaderLabels({"項目", "値"});
  tree_->setRootIsDecorated(true);
  tree_->setAlternatingRowColors(true);
  tree_->setUniformRowHeights(true);
  // The label column takes the spare width and the value column keeps its content width; without
  // switching off the last-section stretch, the value column would take the spare width instead.
  tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  tree_->header()->setStretchLastSection(false);
  setWidget(tree_);
  setMinimumWidth(200);
}

void CDockDeviceView::Rebuild(const capture::CaptureInfo& info) {
  // Only a pointer is kept, and Refresh reads info.device through it, so the capture info must
  // outlive the pane or be replaced by another Rebuild.
  info_ = &info;
  model_.Rebuild(info.settings, info.device);
  tree_->clear();
  // clear() has deleted the old items, so their pointers are dropped as well.
  items_.clear();
  const auto& nodes = model_.Nodes();
  items_.reserve(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    const auto& node = nodes[i];
    QStringList columns{QString::fromStdString(node.name),
                        QString::fromStdString(model_.Text(static_cast<int>(i)))};
    QTreeWidgetItem* item =
        node.parent < 0 ? new QTreeWidgetItem(tree_, columns)
                        : new QTreeWidgetItem(items_[static_cast<size_t>(node.parent)], columns);
    if (node.isGroup) {
      QFont bold = item->font(0);
      bold.setBold(true);
      item->setFont(0, bold);
      // Only top-level groups span both columns; subgroups keep an empty value cell.
      item->setFirstColumnSpanned(node.parent < 0);
    } else {
      const QString description = QString::fromStdString(node.description);
      item->setToolTip(0, description);
      item->setToolTip(1, description);
      item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    items_.push_back(item);
  }
  tree_->expandAll();
}

void CDockDeviceView::Refresh() {
  // Before the first Rebuild there is no capture and nothing to refresh.
  if (!info_) return;
  for (int node : model_.Refresh(info_->device)) {
    items_[static_cast<size_t>(node)]->setText(1, QString::fromStdString(model_.Text(node)));
  }
}

}  // namespace lmr::ui
