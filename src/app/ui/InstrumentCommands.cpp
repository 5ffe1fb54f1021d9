// The main window's instrument commands: online data and stored files (on the
// window's own link worker), screen capture and firmware update (each with a
// link of its own over the window link's library).
#include <QPointer>

#include "app/ui/CMainFrame.h"
#include "link/CommandSet.h"
#include "link/Reception.h"
#include "link/ui/CMoniterCapture.h"
#include "link/ui/CMoniterProgramUp.h"
#include "link/ui/CMoniterReceive.h"
#include "platform/Clock.h"
#include "ui/WindowProgress.h"
#include "view/ui/CLumarestView.h"
#include "view/ui/CVkStatusBar.h"

namespace lmr::ui {

bool CMainFrame::HasDeviceLibrary() {
  if (link_ != nullptr && worker_ != nullptr) return true;
  prompter_.Message(link::kMsgNoAnalyzer, platform::kCaptionConfirm, platform::Icon::Warning);
  return false;
}

CMoniterReceive* CMainFrame::NewStoredFilesDialog() {
  if (!HasDeviceLibrary()) return nullptr;
  auto* dialog = new CMoniterReceive(*link_, *worker_, this);
  dialog->Begin();
  return dialog;
}

CMoniterCapture* CMainFrame::NewScreenCaptureDialog() {
  if (!HasDeviceLibrary()) return nullptr;
  return new CMoniterCapture(*link_, prompter_, platform::SystemClock(), this);
}

CMoniterProgramUp* CMainFrame::NewFirmwareDialog(std::function<void(bool opened)> opened) {
  if (!HasDeviceLibrary()) return nullptr;
  auto* dialog = new CMoniterProgramUp(*link_, prompter_, platform::SystemClock(), this);
  dialog->Begin(std::move(opened));
  return dialog;
}

namespace {

struct OnlineTransfer {
  explicit OnlineTransfer(QProgressBar* bar) : progress(bar) {}
  WindowProgress progress;
  link::BlockDecoder decoder;
  link::OnlineCapture received;
};

}  // namespace

void CMainFrame::OnOnlineData() {
  if (!HasDeviceLibrary()) return;
  if (!Connected()) {
    // Without remote mode the instrument would not answer: said, not ignored.
    prompter_.Message(link::kMsgNoAnalyzer, platform::kCaptionConfirm, platform::Icon::Warning);
    return;
  }
  // The transfer replaces the capture.
  if (!SaveModified()) return;
  SwitchView(true);
  // The worker fills a capture of its own; the window keeps showing (and may
  // read) the current one until the transfer's end swaps the new one in.
  auto transfer = std::make_shared<OnlineTransfer>(statusBar_->ReceptionProgress());
  QPointer<CMainFrame> self(this);
  worker_->Submit(
      {.name = app::TextOf(app::Cmd::kOnlineData)->text,
       .cancellable = true,
       .work =
           [this, transfer, live = doc_.settings] {
             transfer->received =
                 link::ReceiveOnlineCapture(*link_, live, transfer->progress, transfer->decoder);
           },
       .done =
           [self, transfer] {
             if (!self || !transfer->received.info) return;
             // The row count reads the records being replaced.
             self->view_->StopRowCount();
             self->doc_.AdoptCapture(*transfer->received.info, transfer->received.settings);
             self->AfterNewCapture();
           }});
}

void CMainFrame::OnStoredFiles() {
  std::unique_ptr<CMoniterReceive> dialog(NewStoredFilesDialog());
  if (dialog) dialog->exec();
}

void CMainFrame::OnScreenCapture() {
  // Modeless, and gone when closed.
  CMoniterCapture* dialog = NewScreenCaptureDialog();
  if (dialog == nullptr) return;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
}

void CMainFrame::OnFirmware() {
  std::unique_ptr<CMoniterProgramUp> dialog(NewFirmwareDialog());
  if (dialog) dialog->exec();
}

}  // namespace lmr::ui
