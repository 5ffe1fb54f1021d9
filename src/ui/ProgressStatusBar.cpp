// The dialogs' status bar with a progress control.
#include "ui/ProgressStatusBar.h"

namespace lmr::ui {

CProgressStatusBar::CProgressStatusBar(QWidget* parent) : QStatusBar(parent) {
  progress_ = new QProgressBar(this);
  progress_->setTextVisible(true);
  progress_->hide();
}

void CProgressStatusBar::SetPanes(const std::vector<int>& widths, int progressPane) {
  // A null entry marks the previous layout's progress pane and is skipped.
  for (QLabel* label : labels_) {
    if (!label) continue;
    removeWidget(label);
    label->deleteLater();
  }
  labels_.clear();
  // The progress control is taken out too, which hides it; it is added and shown again only if
  // some pane index equals progressPane.
  removeWidget(progress_);
  progressPane_ = progressPane;
  for (size_t i = 0; i < widths.size(); ++i) {
    if (static_cast<int>(i) == progressPane) {
      progress_->setFixedWidth(widths[i]);
      addPermanentWidget(progress_);
      progress_->show();
      // The null placeholder keeps labels_ indexed by pane, so SetPaneText indices match the
      // widths given.
      labels_.push_back(nullptr);
      continue;
    }
    auto* label = new QLabel(" ", this);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    if (widths[i] > 0) {
      label->setFixedWidth(widths[i]);
      addPermanentWidget(label);
    } else {
      // A stretching pane is a normal widget, which QStatusBar places to the left of all permanent
      // ones, whatever its index.
      addWidget(label, 1);
    }
    labels_.push_back(label);
  }
}

void CProgressStatusBar::SetPaneText(int pane, const QString& text) {
  // Out-of-range indices and the progress pane are ignored.
  if (pane >= 0 && pane < static_cast<int>(labels_.size()) && labels_[static_cast<size_t>(pane)])
    labels_[static_cast<size_t>(pane)]->setText(text);
}

}  // namespace lmr::ui
