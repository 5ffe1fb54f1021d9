// lumarest-cli search: finds byte runs, errors, idle gaps or stamps in a
// capture file as the data view's search commands do, one hit per line.
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CaptureInput.h"
#include "Commands.h"
#include "capture/Document.h"
#include "search/CriteriaText.h"
#include "search/FindRecord.h"
#include "search/SearchCommand.h"

namespace lmr::cli {
namespace {

using search::SearchCriteria;

struct SearchArgs {
  std::string in;
  bool partial = false;
  std::string bytes;
  std::vector<std::string> masks;
  std::vector<std::string> ranges;
  std::string errors;
  std::string idleMin, idleMax;
  std::string timeFrom, timeTo;
  bool backward = false;
  int64_t from = -1;
  bool all = false;
};

// Maps a hit kind to the KIND word on each output line; an unknown kind prints "?".
const char* KindName(int hitKind) {
  switch (hitKind) {
    case search::kHitSd:
      return "SD";
    case search::kHitRd:
      return "RD";
    case search::kHitError:
      return "ERROR";
    case search::kHitIdle:
      return "IDLE";
    case search::kHitDateTime:
      return "TIME";
    default:
      return "?";
  }
}

// Fills the criteria from the one criterion given; a usage error otherwise.
std::optional<std::string> BuildCriteria(const SearchArgs& a, SearchCriteria& c) {
  // The idle bounds count as one criterion, and so do the time bounds. For example, --bytes
  // together with --errors gives 2, which is a usage error.
  const int given = !a.bytes.empty() + !a.errors.empty() +
                    (!a.idleMin.empty() || !a.idleMax.empty()) +
                    (!a.timeFrom.empty() || !a.timeTo.empty());
  if (given != 1)
    return "give exactly one criterion: --bytes, --errors, --idle-min/--idle-max or "
           "--time-from/--time-to";
  if ((!a.masks.empty() || !a.ranges.empty()) && a.bytes.empty())
    return "--mask and --range belong to --bytes";
  if (!a.bytes.empty()) {
    c.kind = search::kCharacters;
    // Masks and ranges are parsed into c before the cells; the first parse error text is returned
    // as the usage error.
    for (const auto& m : a.masks) {
      if (auto e = search::ParseMask(m, c)) return e;
    }
    for (const auto& r : a.ranges) {
      if (auto e = search::ParseRange(r, c)) return e;
    }
    if (auto e = search::ParseCells(a.bytes, c)) return e;
    // The criteria count as set only when at least one cell was parsed.
    c.isSet = c.patternLength != 0;
  } else if (!a.errors.empty()) {
    c.kind = search::kError;
    if (auto e = search::ParseErrorKinds(a.errors, c.errorKinds)) return e;
    c.isSet = 1;
  } else if (!a.idleMin.empty() || !a.idleMax.empty()) {
    c.kind = search::kIdle;
    c.idleLow = search::IdleBoundFromSeconds(a.idleMin);
    c.idleHigh = search::IdleBoundFromSeconds(a.idleMax);
    // When both idle bounds come out 0, the criteria stay unset.
    c.isSet = c.idleLow != 0 || c.idleHigh != 0;
  } else {
    c.kind = search::kDateTime;
    // A bound left out lets every stamp pass on that side.
    search::SystemTime lowest{}, highest{};
    // The highest bound is 2099-12-31 23:59:59, and the lowest is the all-zero SystemTime.
    highest.year = 2099, highest.month = 12, highest.day = 31;
    highest.hour = 23, highest.minute = 59, highest.second = 59;
    c.dateLow = c.timeLow = lowest;
    c.dateHigh = c.timeHigh = highest;
    if (!a.timeFrom.empty()) {
      if (auto e = search::ParseDateTime(a.timeFrom, c.dateLow)) return e;
      // The date and the time bounds take the same parsed value on each side.
      c.timeLow = c.dateLow;
    }
    if (!a.timeTo.empty()) {
      if (auto e = search::ParseDateTime(a.timeTo, c.dateHigh)) return e;
      c.timeHigh = c.dateHigh;
    }
    c.isSet = 1;
  }
  return std::nullopt;
}

int RunSearch(const SearchArgs& a) {
  search::ViewSearch view;
  if (auto e = BuildCriteria(a, view.criteria)) {
    Complain(*e);
    return kExitUsage;
  }
  // --from is checked before the capture is opened; -1 means no position.
  if (a.from < -1 || a.from >= capture::kCaptureCapacity) {
    Complain(fmt::format("--from must lie between -1 and {}", capture::kCaptureCapacity - 1));
    return kExitUsage;
  }
  CommandCapture input;
  if (!input.Open(a.in, a.partial)) return kExitFailed;
  const capture::CaptureInfo& info = input.Info();

  // --from is the position the view would pass: its search position going
  // forward, the current hit's end going backward.
  const int from = static_cast<int>(a.from);
  // The same value serves as the forward start and as the previous hit's end; which one is used
  // depends on the direction.
  view.searchPosition = from;
  view.criteria.hitEnd = from;
  auto step = [&] { return a.backward ? view.FindPrevious(info) : view.FindNext(info); };

  // When the first step finds nothing, the outcome's message is printed and the command fails.
  search::SearchOutcome outcome = step();
  if (outcome != search::SearchOutcome::kHit) {
    Complain(search::OutcomeMessage(outcome));
    return kExitFailed;
  }
  const auto& c = view.criteria;
  // The first hit is remembered so that --all stops when the search wraps round to it again.
  const int firstStart = c.hitStart, firstEnd = c.hitEnd, firstKind = c.hitKind;
  // No capture holds more distinct hits than records.
  const int64_t limit = capture::RecordCount(info, info.first, info.last);
  int64_t printed = 0;
  do {
    std::printf("%d %d %s\n", c.hitStart, c.hitEnd, KindName(c.hitKind));
    // Without --all only the first hit is printed. With it, printing stops at the record count,
    // when a step misses, or when the first hit comes round again.
    if (!a.all || ++printed >= limit) break;
    if (step() != search::SearchOutcome::kHit) break;
  } while (!(c.hitStart == firstStart && c.hitEnd == firstEnd && c.hitKind == firstKind));
  // A failed flush of standard output, for example a full disk, fails the command after the hits
  // were printed.
  return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
}

const Registrar kRegistrar([](CLI::App& app, Registry& registry) {
  auto a = std::make_shared<SearchArgs>();
  auto* cmd = app.add_subcommand(
      "search",
      "Find byte runs, errors, idle gaps or time stamps; one \"START END KIND\" line per hit");
  cmd->add_option("IN", a->in, "Capture file (.VKD)")->required();
  cmd->add_option("--bytes", a->bytes,
                  "Cells: 41 (byte), ?? (any), !PE !FE !PF !BR !OE (error), m0..m3, r0..r3");
  cmd->add_option("--mask", a->masks, "N=ONES/ZEROS in hex, e.g. 0=80/01");
  cmd->add_option("--range", a->ranges, "N=LO:HI in hex; either side may be empty");
  cmd->add_option("--errors", a->errors, "Error kinds, e.g. PE,FE,PF,BR,OE");
  cmd->add_option("--idle-min", a->idleMin, "Shortest idle gap in seconds");
  cmd->add_option("--idle-max", a->idleMax, "Longest idle gap in seconds");
  cmd->add_option("--time-from", a->timeFrom, "\"YYYY-MM-DD HH:MM:SS\"");
  cmd->add_option("--time-to", a->timeTo, "\"YYYY-MM-DD HH:MM:SS\"");
  cmd->add_flag("--backward", a->backward, "Find previous instead of next");
  cmd->add_option("--from", a->from,
                  "Record index the view would search from (default -1: no position)");
  cmd->add_flag("--all", a->all, "Go on until the first hit comes round again");
  AddPartialFlag(cmd, a->partial);
  registry.Bind(cmd, [a] { return RunSearch(*a); });
});

}  // namespace
}  // namespace lmr::cli
