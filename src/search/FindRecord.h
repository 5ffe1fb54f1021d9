// The search engine: finds the next or previous place in the capture record
// store that satisfies a view's search criteria.
#pragma once

#include "capture/CaptureStore.h"
#include "search/SearchCriteria.h"

namespace lmr::search {

enum SearchDirection : int {
  kForward = 0,   // towards newer records
  kBackward = 1,  // towards older records
};

// Searches from `position` (a record index, or -1 when there is no previous
// position) in `direction`. On a hit sets hitStart, hitEnd and hitKind and
// returns true; otherwise returns false and leaves the hit as it was, except
// that a backward idle or date/time search sets hitEnd to -1 before it scans.
bool FindRecord(SearchCriteria& criteria, const capture::CaptureInfo& info, int position,
                int direction);

// Whether one pattern cell matches a data record (kind 1 or 2) or an error
// record (kind 3 or 4) carrying `byte`.
bool CellMatches(const SearchCriteria& criteria, const settings::DataCell& cell, bool errorRecord,
                 uint8_t byte);

// The idle length of the idle item at `head` of `info` in 0.1 ms units (0 for
// an unreadable unit code).
int64_t IdleLength(const capture::CaptureInfo& info, int32_t head);
int64_t IdleLength(const capture::IdleValue& value);

}  // namespace lmr::search
