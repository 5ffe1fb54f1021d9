// A worker thread and a nested event loop that waits for it.
#include "ui/WorkerWait.h"

#include <thread>

#include "ui/WindowQueue.h"

namespace lmr::ui {

void WaitForWorker(const std::function<void()>& work, QEventLoop::ProcessEventsFlags flags) {
  QEventLoop loop;
  WindowQueue handOff;
  std::thread worker([&] {
    work();
    // Runs in `loop` (or in a loop nested inside it, which leaves it then).
    handOff.Post([&loop] { loop.quit(); });
  });
  loop.exec(flags);
  worker.join();
}

}  // namespace lmr::ui
