// A plain status bar with text panes and a progress control over one of
// them, for the dialogs that transfer settings.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <vector>

namespace lmr::ui {

class CProgressStatusBar : public QStatusBar {
  Q_OBJECT
 public:
  explicit CProgressStatusBar(QWidget* parent = nullptr);
  // Panes of the given widths (0 stretches); the progress control sits in
  // pane `progressPane` (−1: none).
  void SetPanes(const std::vector<int>& widths, int progressPane);
  void SetPaneText(int pane, const QString& text);
  QProgressBar* Progress() const { return progress_; }
  int ProgressPane() const { return progressPane_; }

 private:
  std::vector<QLabel*> labels_;
  QProgressBar* progress_ = nullptr;
  int progressPane_ = -1;
};

}  // namespace lmr::ui
