// A dialog's own link to the instrument (screen capture, firmware update):
// over the library the window's link uses, with a receive ring of its own so
// that its reader never touches what the window's link has received.
#pragma once

#include <memory>

#include "link/CAnalyzerLink.h"
#include "link/RxRing.h"

namespace lmr::link {

class DialogLink {
 public:
  DialogLink(const CAnalyzerLink& like, platform::Prompter& prompter, platform::Clock& clock);
  CAnalyzerLink& operator*() { return *link_; }
  CAnalyzerLink* operator->() { return link_.get(); }

 private:
  RxRing ring_;
  std::unique_ptr<CAnalyzerLink> link_;
};

}  // namespace lmr::link
