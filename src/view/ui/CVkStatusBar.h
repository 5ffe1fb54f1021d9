// The main window's status bar: message area, the reception progress pane,
// six panes summarising the capture's settings and twelve line panes with
// lamps. What the panes show comes from status::StatusBarModel.
#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QStatusBar>
#include <array>
#include <functional>

#include "capture/LineState.h"
#include "settings/MeasurementSettings.h"
#include "status/StatusBarModel.h"

namespace lmr::ui {

// The 15 × 15 lamp pictures (the blank strip is 1 × 15).
QPixmap LampPixmap(status::Lamp lamp);

// One pane: an optional lamp picture and a text on a background colour.
class StatusPane : public QFrame {
  Q_OBJECT
 public:
  explicit StatusPane(int indicator, QWidget* parent = nullptr);
  void SetState(const status::PaneState& state);
  const status::PaneState& State() const { return state_; }
  int Indicator() const { return indicator_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 Q_SIGNALS:
  void DoubleClicked(int indicator);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  int indicator_;
  status::PaneState state_;
};

class CVkStatusBar : public QStatusBar {
  Q_OBJECT
 public:
  // Indicator identifiers of panes 1 to 19 (pane 0 is the message area).
  static constexpr std::array<int, 19> kIndicators{200, 202, 202, 203, 204, 205, 206, 207, 208, 209,
                                                   210, 211, 212, 213, 214, 215, 216, 217, 218};

  explicit CVkStatusBar(QWidget* parent = nullptr);

  // Where the bar finds the active document's data; set by the main frame.
  struct Source {
    const settings::MeasurementSettings* snapshot = nullptr;  // the capture's settings
    const settings::MeasurementSettings* live = nullptr;      // displayLines
    const capture::LineState* lines = nullptr;
    std::function<bool()> connected;
  };
  void SetSource(Source source) { source_ = std::move(source); }

  void Setup();
  void UpdateSettingsPanes(bool connected);
  void UpdateLinePanes(bool force);
  // The first pane's text while no menu hint is shown.
  void SetIdleText(const QString& text);
  QString IdleText() const;

  // The reception progress bar over pane 1.
  QProgressBar* ReceptionProgress() const { return progress_; }
  StatusPane* Pane(int position) const { return panes_[static_cast<size_t>(position - 1)]; }
  const status::StatusBarModel& Model() const { return model_; }

 Q_SIGNALS:
  void PaneDoubleClicked(int indicator);

 private:
  void ApplyPanes(int from, int to);

  status::StatusBarModel model_;
  std::array<StatusPane*, 19> panes_{};
  QProgressBar* progress_ = nullptr;
  QLabel* idle_ = nullptr;
  Source source_;
};

}  // namespace lmr::ui
