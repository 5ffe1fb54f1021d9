// The window thread for the link worker: work handed over from the worker
// runs in the Qt event loop of the thread this object lives on.
#pragma once

#include <QObject>
#include <condition_variable>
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

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool closed_ = false;
};

}  // namespace lmr::ui
