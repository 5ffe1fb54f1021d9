// A dialog's own link.
#include "link/ui/DialogLink.h"

namespace lmr::link {

DialogLink::DialogLink(const CAnalyzerLink& like, platform::Prompter& prompter,
                       platform::Clock& clock)
    // A library chosen by the settings is loaded for this link as it would be
    // for the window's (a change of choice reaches both at their next opening).
    : link_(like.Choice()
                ? std::make_unique<CAnalyzerLink>(like.Choice(), prompter, clock, ring_)
                : std::make_unique<CAnalyzerLink>(like.Library(), prompter, clock, ring_)) {
  if (auto chosen = like.ChosenLibraries()) link_->ChooseLibraries(std::move(*chosen));
}

}  // namespace lmr::link
