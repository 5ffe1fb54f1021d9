// The status bar's pane of record times.
#include "view/ui/CRecordTimePane.h"

namespace lmr::ui {

CRecordTimePane::CRecordTimePane(const capture::CaptureInfo& info, QWidget* parent)
    : QLabel(parent), info_(info) {
  setObjectName("RecordTime");
  setTextInteractionFlags(Qt::TextSelectableByMouse);
}

CRecordTimePane::~CRecordTimePane() {
  // The worker reads the capture's records: it ends before they can go.
  Stop();
}

void CRecordTimePane::Build() {
  Stop();
  job_ = std::make_unique<view::TimeIndexJob>();
  job_->info = &info_;
  view::TimeIndexJob* job = job_.get();
  thread_ = std::thread([this, job, generation = generation_] {
    job->Run();
    // The destructor waits for this thread first, so `this` is alive here;
    // what is still queued when the pane goes is dropped with it.
    windowQueue_.Post([this, generation] { OnBuilt(generation); });
  });
  Refresh();
}

void CRecordTimePane::Stop() {
  if (job_) job_->Stop();
  if (thread_.joinable()) thread_.join();
  job_.reset();
  times_.reset();
  // A "done" still queued belongs to the build dropped here.
  ++generation_;
  Refresh();
}

void CRecordTimePane::OnBuilt(uint64_t generation) {
  if (!job_ || generation != generation_) return;
  if (thread_.joinable()) thread_.join();
  if (job_->index.complete()) times_ = std::make_unique<capture::TimeIndex>(std::move(job_->index));
  job_.reset();
  Refresh();
}

void CRecordTimePane::ShowNothing() { ShowSelection(-1, -1); }

void CRecordTimePane::ShowRecord(int32_t index) { ShowSelection(index, -1); }

void CRecordTimePane::ShowSelection(int32_t start, int32_t end) {
  if (start == start_ && end == end_) return;
  start_ = start;
  end_ = end;
  Refresh();
}

void CRecordTimePane::Refresh() {
  view::TimeStatus status;
  if (start_ >= 0 && !info_.Empty()) {
    if (!times_) {
      // Nothing is said of a capture no build runs for (one being measured).
      if (job_) status.time = view::kTimeBuilding;
    } else if (end_ < 0) {
      status = view::RecordTimeStatus(*times_, info_, start_);
    } else {
      status = view::SelectionTimeStatus(*times_, info_, start_, end_);
    }
  }
  status_ = std::move(status);
  const QString text = QString::fromStdString(status_.Joined());
  if (text != this->text()) setText(text);
}

}  // namespace lmr::ui
