// Painting the status bar's panes and lamps.
#include "view/ui/CVkStatusBar.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <map>

namespace lmr::ui {

using status::Lamp;
using status::PaneColour;

namespace {

QColor MenuColour() { return QApplication::palette().color(QPalette::Window); }

// The SD and RD panes have fixed colours. kMenu, and any value not handled above, use the
// palette's window colour.
QColor Background(PaneColour c) {
  switch (c) {
    case PaneColour::kSdSide:
      return QColor(0x46, 0xFF, 0x46);
    case PaneColour::kRdSide:
      return QColor(0x20, 0xF4, 0xF4);
    case PaneColour::kMenu:
      break;
  }
  return MenuColour();
}

}  // namespace

QPixmap LampPixmap(Lamp lamp) {
  // Each lamp picture is drawn once and kept for the life of the program. Later calls return the
  // cached QPixmap, which Qt shares implicitly.
  static std::map<Lamp, QPixmap> cache;
  auto it = cache.find(lamp);
  if (it != cache.end()) return it->second;
  if (lamp == Lamp::kBlank) {
    // The blank picture is a transparent 1 × 15 strip, not a 15 × 15 lamp.
    QPixmap blank(1, 15);
    blank.fill(Qt::transparent);
    return cache[lamp] = blank;
  }
  // These defaults are what kPlain gets: a light grey square with a grey light.
  QColor back(0xD8, 0xD8, 0xD8);
  QColor light(0x90, 0x90, 0x90);
  const QColor green(0x00, 0xC0, 0x00), red(0xFF, 0x20, 0x20), grey(0x90, 0x90, 0x90);
  switch (lamp) {
    case Lamp::kSdGreen:
      back = QColor(0x00, 0xFF, 0x00);
      // SD green uses a green darkened to 130 %, unlike the plain green of the RD and external
      // lamps.
      light = green.darker(130);
      break;
    case Lamp::kSdRed:
      back = QColor(0x00, 0xFF, 0x00);
      light = red;
      break;
    case Lamp::kSdGrey:
      back = QColor(0x00, 0xFF, 0x00);
      light = grey;
      break;
    case Lamp::kRdGreen:
      back = QColor(0x7F, 0xFF, 0xD4);
      light = green;
      break;
    case Lamp::kRdRed:
      back = QColor(0x00, 0xFF, 0xFF);
      light = red;
      break;
    case Lamp::kRdGrey:
      back = QColor(0x00, 0xFF, 0xFF);
      light = grey;
      break;
    case Lamp::kExtGreen:
      back = QColor(0xC3, 0xC3, 0xC3);
      light = green;
      break;
    case Lamp::kExtRed:
      back = QColor(0xC3, 0xC3, 0xC3);
      light = red;
      break;
    case Lamp::kExtGrey:
      back = QColor(0xC3, 0xC3, 0xC3);
      light = grey;
      break;
    case Lamp::kPlain:
    case Lamp::kBlank:
      break;
  }
  QPixmap pix(15, 15);
  pix.fill(back);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  // The 10 × 10 disc is centred at (7.5, 7.5). The gradient's centre at (6, 6) puts the bright
  // spot up and to the left, and the rim is the light colour darkened to 180 %.
  QRadialGradient shine(QPointF(6, 6), 7);
  shine.setColorAt(0, light.lighter(160));
  shine.setColorAt(1, light);
  p.setBrush(shine);
  p.setPen(QPen(light.darker(180), 1));
  p.drawEllipse(QRectF(2.5, 2.5, 10, 10));
  return cache[lamp] = pix;
}

StatusPane::StatusPane(int indicator, QWidget* parent) : QFrame(parent), indicator_(indicator) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

void StatusPane::SetState(const status::PaneState& state) {
  // Only width and text feed sizeHint, so only their changes ask the layout for new geometry. A
  // width of 0 or less hides the pane.
  const bool resize = state.width != state_.width || state.text != state_.text;
  state_ = state;
  setVisible(state_.width > 0);
  if (resize) updateGeometry();
  update();
}

QSize StatusPane::sizeHint() const {
  // The widths were chosen for a smaller desktop font: a pane grows to its text.
  if (state_.width <= 0) return QSize(0, 19);
  // A lamp counts only when a picture is set and it is not the blank strip, as in paintEvent.
  const bool lamp = state_.hasPicture && state_.picture != Lamp::kBlank;
  const int text = fontMetrics().horizontalAdvance(QString::fromStdString(state_.text));
  // The pane is the stored width or the text plus lamp and padding, whichever is wider. With width
  // 60 and 80 px of text beside a lamp, it becomes max(60, 80 + 17 + 10) = 107 wide; the height is
  // always 19.
  return QSize(std::max(state_.width, text + (lamp ? 17 : 0) + 10), 19);
}

void StatusPane::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.fillRect(rect(), Background(state_.background));
  int x = 3;
  if (state_.hasPicture && state_.picture != Lamp::kBlank) {
    // The 15 px lamp is centred vertically; in a 19 px pane it sits at y 2. The text then starts
    // 17 px further on, leaving a 2 px gap.
    p.drawPixmap(x, (height() - 15) / 2, LampPixmap(state_.picture));
    x += 17;
  }
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(rect().adjusted(x, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromStdString(state_.text));
  // The frame is painted last, over the background fill.
  QFrame::paintEvent(event);
}

void StatusPane::mouseDoubleClickEvent(QMouseEvent* event) {
  // Only a left-button double click emits the signal, carrying the pane's indicator, not its
  // position.
  if (event->button() == Qt::LeftButton) Q_EMIT DoubleClicked(indicator_);
}

CVkStatusBar::CVkStatusBar(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(true);
  // The first pane: hidden by Qt while a menu hint is shown there.
  idle_ = new QLabel(this);
  idle_->setObjectName("IdleMessage");
  // The idle label has stretch 1, so it takes the spare width, and the permanent panes stay at the
  // right.
  addWidget(idle_, 1);
  for (size_t i = 0; i < panes_.size(); ++i) {
    // Position i + 1 gets kIndicators[i]; Pane() and ApplyPanes map a 1-based position p to
    // panes_[p - 1].
    panes_[i] = new StatusPane(kIndicators[i], this);
    addPermanentWidget(panes_[i]);
    connect(panes_[i], &StatusPane::DoubleClicked, this, &CVkStatusBar::PaneDoubleClicked);
  }
  // The progress bar is a child of pane position 1, inset 2 px on every side of that pane's width
  // from kPaneWidths[1]. It stays hidden until a caller shows it through ReceptionProgress.
  progress_ = new QProgressBar(panes_[0]);
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);
  progress_->setGeometry(2, 2, status::kPaneWidths[1] - 4, 15);
  progress_->hide();
}

void CVkStatusBar::SetIdleText(const QString& text) {
  if (idle_->text() != text) idle_->setText(text);
}

QString CVkStatusBar::IdleText() const { return idle_->text(); }

void CVkStatusBar::ApplyPanes(int from, int to) {
  // from and to are 1-based pane positions, both included.
  for (int p = from; p <= to; ++p) panes_[static_cast<size_t>(p - 1)]->SetState(model_.Pane(p));
}

void CVkStatusBar::Setup() {
  setMinimumWidth(0);
  // Without a capture, the model is set up from default settings and 0 display lines.
  static const settings::MeasurementSettings kNone;
  const auto& snapshot = source_.snapshot ? *source_.snapshot : kNone;
  model_.Setup(snapshot, source_.live ? source_.live->displayLines : 0);
  ApplyPanes(1, status::kPaneCount - 1);
}

void CVkStatusBar::UpdateSettingsPanes(bool connected) {
  // Both settings sources are required, or no pane changes. Pane position 1 is left as it is.
  if (!source_.snapshot || !source_.live) return;
  model_.UpdateSettingsPanes(*source_.snapshot, source_.live->displayLines, connected);
  ApplyPanes(2, status::kPaneCount - 1);
}

void CVkStatusBar::UpdateLinePanes(bool force) {
  if (!source_.snapshot || !source_.live || !source_.lines) return;
  // With no connected callback, the lines are treated as disconnected.
  const bool connected = source_.connected ? source_.connected() : false;
  // The model returns only the positions whose state it changed, and only those panes are updated.
  for (int pane : model_.UpdateLinePanes(*source_.snapshot, source_.live->displayLines, connected,
                                         *source_.lines, force)) {
    panes_[static_cast<size_t>(pane - 1)]->SetState(model_.Pane(pane));
  }
}

}  // namespace lmr::ui
