// The status bar's pane of record times: builds the time checkpoints of the
// capture on a worker thread and shows the time of the record the view
// points at, or a selection's first time, span and byte rate, once they are
// ready.
#pragma once

#include <QLabel>
#include <cstdint>
#include <memory>
#include <thread>

#include "capture/CaptureStore.h"
#include "capture/TimeIndex.h"
#include "ui/WindowQueue.h"
#include "view/RecordTimes.h"

namespace lmr::ui {

class CRecordTimePane : public QLabel {
  Q_OBJECT
 public:
  // `info` is the capture the view shows; its records are read by the
  // worker between Build and Stop.
  explicit CRecordTimePane(const capture::CaptureInfo& info, QWidget* parent = nullptr);
  ~CRecordTimePane() override;

  // Builds the checkpoints of the capture as it is now on a worker; the
  // capture must stay as it is until the next Stop (or Build).
  void Build();
  // Stops a running build (within a few thousand records) and waits for the
  // worker, and forgets the checkpoints: call it before the records change.
  void Stop();
  bool Building() const { return job_ != nullptr; }
  // The checkpoints of the capture, once built.
  const capture::TimeIndex* Times() const { return times_.get(); }

  // What the pane speaks of: nothing, the record at ring index `index`, or
  // the selection from `start` to `end`.
  void ShowNothing();
  void ShowRecord(int32_t index);
  void ShowSelection(int32_t start, int32_t end);
  const view::TimeStatus& Status() const { return status_; }

 private:
  void OnBuilt(uint64_t generation);
  void Refresh();

  const capture::CaptureInfo& info_;
  // The running build; the worker only touches the job.
  std::unique_ptr<view::TimeIndexJob> job_;
  std::thread thread_;
  // The build's end, handed back from its thread.
  WindowQueue windowQueue_;
  uint64_t generation_ = 0;
  std::unique_ptr<capture::TimeIndex> times_;
  int32_t start_ = -1;
  int32_t end_ = -1;  // -1: a single record (or nothing, with start_ -1)
  view::TimeStatus status_;
};

}  // namespace lmr::ui
