// Progress from a worker, shown by the window thread.
#include "ui/WindowProgress.h"

#include <algorithm>

#include "ui/QtText.h"

namespace lmr::ui {

void WindowProgress::Post(std::function<void(QProgressBar&)> change) {
  // The bar is looked at only on the window thread.
  queue_.Post([bar = bar_, change = std::move(change)] {
    if (bar) change(*bar);
  });
}

void WindowProgress::SetRange(int low, int high) {
  Post([low, high](QProgressBar& bar) { bar.setRange(low, high); });
}

void WindowProgress::SetPosition(int pos) {
  Post([pos](QProgressBar& bar) {
    bar.setValue(std::clamp(pos, bar.minimum(), std::max(bar.minimum(), bar.maximum())));
  });
}

void WindowProgress::SetText(const std::string& text) {
  Post([text = Q(text)](QProgressBar& bar) {
    bar.setFormat(text.isEmpty() ? QString("%p%") : text + " %p%");
    bar.setTextVisible(!text.isEmpty());
  });
}

void WindowProgress::Show(bool visible) {
  Post([visible](QProgressBar& bar) { bar.setVisible(visible); });
}

}  // namespace lmr::ui
