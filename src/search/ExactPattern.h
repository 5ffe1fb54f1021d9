// The character search for patterns whose every entry is one byte value or
// one error code: it anchors on the entry the capture holds least often.
#pragma once

#include "capture/CaptureStore.h"
#include "search/SearchCriteria.h"

namespace lmr::search {

// Whether every entry of the pattern is a byte value or an error mark, so
// that each entry matches exactly one record word per direction.
bool IsExactPattern(const SearchCriteria& criteria);

// The character search of an exact pattern from the scan start index `start`
// (as the general matcher begins it), with the general matcher's results: the
// match that completes first in scan order, in one direction's records, never
// across the end of the scan or, in a store that has not wrapped, across its
// newest-to-oldest step. Sets the hit and the direction's match scratch.
bool FindExactPattern(SearchCriteria& criteria, const capture::CaptureInfo& info, int32_t start,
                      bool forward);

}  // namespace lmr::search
