// The screen-capture dialog.
#include "link/ui/CMoniterCapture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "link/StoredFiles.h"

namespace lmr::ui {

CaptureFrame::CaptureFrame(QWidget* parent) : QWidget(parent) {
  // The 20 extra pixels leave a 10-pixel margin on each side, where the picture is drawn at (10,
  // 10) with the outline around it.
  setFixedSize(link::kScreenWidth + 20, link::kScreenHeight + 20);
}

void CaptureFrame::SetPicture(const QImage& picture) {
  picture_ = picture;
  // update() only schedules a repaint, so the new picture appears on the next paintEvent.
  update();
}

void CaptureFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Until a first picture is set, nothing is drawn, not even the outline.
  if (picture_.isNull()) return;
  p.drawImage(10, 10, picture_);
  p.setPen(Qt::black);
  // The outline starts one pixel outside the picture: with a width of 480 the picture covers x 10
  // to 489 and the outline runs from x 9 to 490.
  p.drawRect(9, 9, link::kScreenWidth + 1, link::kScreenHeight + 1);
}

QImage PictureImage(const link::ScreenPicture& picture) {
  QImage image(link::kScreenWidth, link::kScreenHeight, QImage::Format_RGB32);
  for (int y = 0; y < link::kScreenHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < link::kScreenWidth; ++x) {
      const uint32_t v = picture.At(x, y);
      // Each value holds red in its low byte, then green, then blue, so 0x00FF8000 gives red 0x00,
      // green 0x80 and blue 0xFF.
      row[x] = qRgb(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
    }
  }
  return image;
}

CMoniterCapture::CMoniterCapture(const link::CAnalyzerLink& like,
                                 platform::Prompter& prompter, platform::Clock& clock,
                                 QWidget* parent)
    : QDialog(parent), link_(like, prompter, clock), capture_(*link_) {
  setWindowTitle("画面キャプチャ");
  frame_ = new CaptureFrame(this);
  status_ = new QLabel(this);
  base_ = new QPushButton("キャプチャ ベース", this);
  scroll_ = new QPushButton("キャプチャ スクロール", this);
  copy_ = new QPushButton("コピー", this);
  back_ = new QPushButton("戻る", this);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {base_, scroll_, copy_}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(back_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame_);
  layout->addWidget(status_);
  layout->addLayout(buttons);
  connect(base_, &QPushButton::clicked, this, [this] { Capture(false); });
  connect(scroll_, &QPushButton::clicked, this, [this] { Capture(true); });
  connect(copy_, &QPushButton::clicked, this, [this] { Copy(); });
  // "戻る" while busy only asks the capture to stop.
  connect(back_, &QPushButton::clicked, this, [this] {
    if (busy_)
      capture_.RequestCancel();
    else
      reject();
  });
  // The status texts come from the worker.
  capture_.onStatus = [this](const std::string& text) {
    // onStatus runs on the worker, so the text is copied into the posted task and the label is set
    // only on the window thread.
    window_.Post([this, t = QString::fromStdString(text)] { status_->setText(t); });
  };
  // The worker is made last, after the link and the capture it works with.
  worker_ = std::make_unique<link::LinkWorker>(*link_, window_);
  UpdateButtons();
}

CMoniterCapture::~CMoniterCapture() {
  // A running capture is asked to stop before the worker is released and the link is closed.
  capture_.RequestCancel();
  worker_.reset();
  link_->Close();
}

void CMoniterCapture::UpdateButtons() {
  base_->setEnabled(!busy_);
  scroll_->setEnabled(!busy_);
  // Copy stays off until a capture has completed at least once.
  copy_->setEnabled(!busy_ && !picture_.isNull());
}

void CMoniterCapture::Capture(bool scroll) {
  if (busy_) return;
  busy_ = true;
  UpdateButtons();
  // The result is shared because the work fills it on the worker and done reads it later on the
  // window thread.
  auto result = std::make_shared<link::CScreenCapture::Result>();
  worker_->Submit({.name = "画面キャプチャ",
                   .cancellable = false,
                   .work = [this, scroll, result] { *result = capture_.CaptureScreen(scroll); },
                   .done = [this, result] { Finished(*result); }});
}

void CMoniterCapture::Finished(link::CScreenCapture::Result result) {
  busy_ = false;
  // Only a complete capture replaces the picture; a failed or cancelled one leaves the previous
  // picture shown and copyable.
  if (result == link::CScreenCapture::Result::Complete) {
    picture_ = PictureImage(capture_.Picture());
    frame_->SetPicture(picture_);
  }
  UpdateButtons();
  // onCaptured runs with busy_ already cleared and the buttons updated, and before the dialog may
  // close below.
  if (onCaptured) onCaptured(result);
  // No instrument: the dialog closes; a close asked for while busy now happens.
  if (result == link::CScreenCapture::Result::NoDevice || closeAfterCapture_) QDialog::reject();
}

void CMoniterCapture::Copy() {
  if (picture_.isNull()) return;
  QGuiApplication::clipboard()->setImage(picture_);
  // The next status text posted from the worker replaces this one.
  status_->setText("クリップボードにコピーしました");
}

void CMoniterCapture::reject() {
  if (busy_) {
    // Closing while the instrument sends cancels the capture first.
    capture_.RequestCancel();
    // Finished reads this flag and closes the dialog once the capture returns, whatever the
    // result.
    closeAfterCapture_ = true;
    return;
  }
  // When not busy, the link is closed here before the dialog closes; the close in Finished goes
  // straight to QDialog::reject and leaves the link to the destructor.
  link_->Close();
  QDialog::reject();
}

}  // namespace lmr::ui
