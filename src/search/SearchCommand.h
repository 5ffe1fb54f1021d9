// The data view's side of searching: which position each command searches
// from, what a hit does to the view's search position, and the messages.
#pragma once

#include <string>

#include "capture/CaptureStore.h"
#include "platform/Prompter.h"
#include "search/SearchCriteria.h"

namespace lmr::search {

inline constexpr const char* kMessageNotSet = "検索データが設定されていません";
inline constexpr const char* kMessageNotFound = "指定されたデータがありません";

enum class SearchOutcome {
  kHit,       // hit fields set; searchPosition = hitStart
  kNotSet,    // the criteria hold no usable criterion
  kNotFound,  // nothing satisfies the criteria
};

// The search state a data view keeps beside its criteria.
struct ViewSearch {
  SearchCriteria criteria;
  int searchPosition = -1;

  // "検索" after the dialog ended with its search button, and find next (F3):
  // forward from searchPosition.
  SearchOutcome FindNext(const capture::CaptureInfo& info);
  // Find previous (Shift+F3): backward from the current hit's end.
  SearchOutcome FindPrevious(const capture::CaptureInfo& info);
  // The view's data was reset (new capture, new reception).
  void Reset();
};

// The message of an outcome, or nullptr for a hit.
const char* OutcomeMessage(SearchOutcome outcome);

// Shows the outcome's message (caption "Error", information icon); nothing for a hit.
void ReportOutcome(platform::Prompter& prompter, SearchOutcome outcome);

}  // namespace lmr::search
