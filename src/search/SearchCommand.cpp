// The data view's side of the search commands.
#include "search/SearchCommand.h"

#include "search/FindRecord.h"

namespace lmr::search {
namespace {

// Returns kNotSet before any search when no criterion is set. On a hit, searchPosition moves to
// hitStart, so the next FindNext steps forward from the hit's first record. On a miss it is left
// as it was.
SearchOutcome Run(ViewSearch& s, const capture::CaptureInfo& info, int position, int direction) {
  if (!s.criteria.IsSet()) return SearchOutcome::kNotSet;
  if (!FindRecord(s.criteria, info, position, direction)) return SearchOutcome::kNotFound;
  s.searchPosition = s.criteria.hitStart;
  return SearchOutcome::kHit;
}

}  // namespace

SearchOutcome ViewSearch::FindNext(const capture::CaptureInfo& info) {
  return Run(*this, info, searchPosition, kForward);
}

SearchOutcome ViewSearch::FindPrevious(const capture::CaptureInfo& info) {
  // Searches from the hit's end, not from searchPosition. A backward character search begins one
  // record before that end.
  return Run(*this, info, criteria.hitEnd, kBackward);
}

void ViewSearch::Reset() {
  // At -1 the next FindNext starts at the store's first record, because any position outside the
  // ring does.
  searchPosition = -1;
  criteria.hitStart = criteria.hitEnd = 0;
  criteria.hitKind = kHitNone;
}

const char* OutcomeMessage(SearchOutcome outcome) {
  switch (outcome) {
    case SearchOutcome::kNotSet:
      return kMessageNotSet;
    case SearchOutcome::kNotFound:
      return kMessageNotFound;
    case SearchOutcome::kHit:
      break;
  }
  // A hit yields nullptr, so ReportOutcome shows nothing for it.
  return nullptr;
}

void ReportOutcome(platform::Prompter& prompter, SearchOutcome outcome) {
  if (const char* text = OutcomeMessage(outcome)) {
    prompter.Message(text, platform::kCaptionError, platform::Icon::Information);
  }
}

}  // namespace lmr::search
