// The screen-capture dialog: fetches the instrument's display over the
// dialog's own link on its own link worker, draws it framed, copies it to
// the clipboard; closing or "戻る" while a capture runs cancels it.
#pragma once

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <atomic>
#include <memory>

#include "link/CAnalyzerLink.h"
#include "link/LinkWorker.h"
#include "link/ScreenCapture.h"
#include "link/ui/DialogLink.h"
#include "ui/QtWindowThread.h"

namespace lmr::ui {

// The picture frame: the picture at (10, 10) inside a one-pixel black frame.
class CaptureFrame : public QWidget {
 public:
  explicit CaptureFrame(QWidget* parent = nullptr);
  void SetPicture(const QImage& picture);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

class CMoniterCapture : public QDialog {
  Q_OBJECT
 public:
  // The dialog makes its own link over the library of `like`.
  CMoniterCapture(const link::CAnalyzerLink& like, platform::Prompter& prompter,
                  platform::Clock& clock, QWidget* parent = nullptr);
  ~CMoniterCapture() override;

  // "キャプチャ ベース" (false) and "キャプチャ スクロール" (true).
  void Capture(bool scroll);
  // "コピー": the picture to the clipboard as an image.
  void Copy();
  bool Busy() const { return busy_; }
  const QImage& Picture() const { return picture_; }
  QString Status() const { return status_->text(); }
  link::CAnalyzerLink& Link() { return *link_; }
  // Called on the window thread after each capture.
  std::function<void(link::CScreenCapture::Result)> onCaptured;

  // Closing ("キャンセル", "戻る", Escape, the window's close button).
  void reject() override;

 private:
  void Finished(link::CScreenCapture::Result result);
  void UpdateButtons();

  QtWindowThread window_;
  link::DialogLink link_;
  link::CScreenCapture capture_;
  std::unique_ptr<link::LinkWorker> worker_;
  std::atomic<bool> busy_{false};
  bool closeAfterCapture_ = false;
  QImage picture_;
  CaptureFrame* frame_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* base_ = nullptr;
  QPushButton* scroll_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* back_ = nullptr;
};

// The picture as an image: 480 × 272 pixels from the colour values.
QImage PictureImage(const link::ScreenPicture& picture);

}  // namespace lmr::ui
