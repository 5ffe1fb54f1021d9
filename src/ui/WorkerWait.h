// Long work on a thread of its own while the window thread keeps its windows
// painted: the window thread runs a nested event loop until the work is done.
#pragma once

#include <QEventLoop>
#include <functional>

namespace lmr::ui {

// Runs `work` on a new thread and, meanwhile, the window thread's events
// allowed by `flags`; returns once `work` has returned and its thread has
// ended. `work` must not touch widgets; what it writes is visible to the
// caller afterwards.
void WaitForWorker(const std::function<void()>& work,
                   QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

}  // namespace lmr::ui
