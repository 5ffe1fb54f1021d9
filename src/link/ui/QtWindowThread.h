// The window thread for the link worker: work handed over from the worker
// runs in the Qt event loop of the thread this object lives on.
#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "link/LinkWorker.h"

namespace lmr::ui {

class QtWindowThread final : public QObject, public link::WindowThread {
  Q_OBJECT
 public:
  explicit QtWindowThread(QObject* parent = nullptr) : QObject(parent) {}
  bool Call(const std::function<void()>& work) override;
  void Post(std::function<void()> work) override;
  bool IsWindowThread() const override;
  void Close() override;
  bool WaitUntil(const std::function<bool()>& done) override;
  void Wake() override;

 private:
  // Hands `work` over through this object's own queue (whose lock orders
  // the worker's writes before the window's reads) and asks the event loop
  // to run it.
  void Enqueue(std::function<void()> work);
  // Runs the work queued so far (window thread). Invoked by name: Qt's own
  // queued call then carries nothing of ours across the threads.
  Q_INVOKABLE void RunQueued();

  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<std::function<void()>> queue_;
  bool closed_ = false;
  // Calls of the worker running on the window thread now (window thread only).
  int callsRunning_ = 0;
};

}  // namespace lmr::ui
