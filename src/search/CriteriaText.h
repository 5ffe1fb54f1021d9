// Search criteria written as text, for scripts and the command line:
//   cells   "41 42 ?? !PE m0 r1"  (two hex digits: that byte; ??: any byte;
//           !PE !FE !PF !BR !OE: error mark 0..4; mN: mask cell N; rN: range cell N)
//   mask    "N=ONES/ZEROS"       hex bytes, e.g. "0=80/01"
//   range   "N=LO:HI"            hex bytes, either side may be empty ("41:" = at least 41)
//   errors  "PE,FE,PF,BR,OE"
//   time    "YYYY-MM-DD HH:MM:SS"
// Each parser returns an English description of what is wrong, or nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "search/SearchCriteria.h"

namespace lmr::search {

using ParseError = std::optional<std::string>;

// Sets the pattern and patternLength (kind and isSet are left alone).
ParseError ParseCells(std::string_view text, SearchCriteria& criteria);
ParseError ParseMask(std::string_view text, SearchCriteria& criteria);
ParseError ParseRange(std::string_view text, SearchCriteria& criteria);
ParseError ParseErrorKinds(std::string_view text, uint8_t& errorKinds);
// Fills the date fields (year, month, day) and time fields (hour, minute,
// second) of `out`; a calendar date that does not exist is refused.
ParseError ParseDateTime(std::string_view text, SystemTime& out);

}  // namespace lmr::search
