// Progress from a link worker, shown by the window thread.
#include "link/ui/WindowProgress.h"

#include <QCoreApplication>
#include <algorithm>

namespace lmr::ui {

template <typename F>
void WindowProgress::Post(F&& change) {
  // The bar is looked at only on the window thread: dropped when it has gone
  // meanwhile.
  QMetaObject::invokeMethod(
      qApp,
      [bar = bar_, change = std::forward<F>(change)] {
        if (bar) change(*bar);
      },
      Qt::QueuedConnection);
}

void WindowProgress::SetRange(int low, int high) {
  Post([low, high](QProgressBar& bar) { bar.setRange(low, high); });
}

void WindowProgress::SetPosition(int pos) {
  Post([pos](QProgressBar& bar) { bar.setValue(std::min(pos, bar.maximum())); });
}

void WindowProgress::SetText(const std::string& text) {
  Post([t = QString::fromStdString(text)](QProgressBar& bar) { bar.setFormat(t); });
}

void WindowProgress::Show(bool visible) {
  Post([visible](QProgressBar& bar) { bar.setVisible(visible); });
}

}  // namespace lmr::ui
