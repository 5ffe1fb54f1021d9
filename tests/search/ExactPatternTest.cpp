// The searches' fast paths against straightforward ones over generated
// captures: exact byte patterns against the record-by-record matcher (the same
// pattern with one entry written as a one-value range), and the filtered
// error and idle searches against a scan that tests one record at a time.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "capture/CaptureGenerator.h"
#include "search/CriteriaText.h"
#include "search/ExactPattern.h"
#include "search/FindRecord.h"
#include "search/RecordFixture.h"

namespace lmr::search {
namespace {

using namespace lmr::test::rec;
using capture::kCaptureCapacity;
using test::StoreFixture;

// Records of a small alphabet in both directions, so that partial matches,
// overlaps and restarts are everywhere: line ends, one letter, framing errors
// in either direction, idle items of every unit (unreadable ones too) and
// values of every size, control-line changes.
std::vector<uint32_t> DenseTraffic(uint32_t seed, int count) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> codes;
  while (static_cast<int>(codes.size()) < count) {
    const uint32_t r = rng() % 20;
    const bool sd = rng() % 2 == 0;
    if (r < 6) {
      codes.push_back(sd ? Sd(0x0D) : Rd(0x0D));
    } else if (r < 12) {
      codes.push_back(sd ? Sd(0x0A) : Rd(0x0A));
    } else if (r < 15) {
      codes.push_back(sd ? Sd(0x41) : Rd(0x41));
    } else if (r < 16) {
      codes.push_back(sd ? SdErr(1) : RdErr(1));
    } else if (r < 18) {
      const uint32_t unit = rng() % 8;
      const uint32_t value = rng() >> (rng() % 32);
      for (uint32_t code : Idle(unit, value)) codes.push_back(code);
    } else {
      codes.push_back(LineChange(1, 2));
    }
  }
  codes.resize(static_cast<size_t>(count));
  return codes;
}

SearchCriteria Pattern(const std::string& cells) {
  SearchCriteria c(SystemTime{});
  c.kind = kCharacters;
  c.isSet = 1;
  EXPECT_EQ(ParseCells(cells, c), std::nullopt) << cells;
  return c;
}

// The same pattern with its first byte entry written as the range of that
// one value, which the record-by-record matcher searches.
SearchCriteria AsRange(SearchCriteria c) {
  for (int k = 0; k < c.patternLength; ++k) {
    settings::DataCell& cell = c.pattern[static_cast<size_t>(k)];
    if (cell.code != kLiteral) continue;
    c.ranges[0] = {1, cell.operand, 1, cell.operand};
    cell = {kValueRange, 0};
    break;
  }
  return c;
}

struct Outcome {
  bool found;
  int start, end, kind, sdStart, sdEnd, rdStart, rdEnd;
  bool operator==(const Outcome&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << (o.found ? "hit " : "none ") << o.start << ".." << o.end << " kind 0x" << std::hex
            << o.kind << std::dec << " sd " << o.sdStart << "/" << o.sdEnd << " rd " << o.rdStart
            << "/" << o.rdEnd;
}

Outcome Search(SearchCriteria c, const capture::CaptureInfo& info, int position, int direction) {
  const bool found = FindRecord(c, info, position, direction);
  return {found,          c.hitStart,   c.hitEnd,       c.hitKind,
          c.sdMatchStart, c.sdMatchEnd, c.rdMatchStart, c.rdMatchEnd};
}

// Overlapping partial matches, patterns that only the other direction or an
// error completes, long runs and single entries.
const char* const kExactPatterns[] = {
    "0D",          "0D 0A",       "0D 0D 0A",          "0A 0D",
    "0D 0A 0D 0A", "0A 0D 0A 0D", "41 0D 0A",          "0D 0A 0D 0A 0D 0A 0D 0A",
    "0D !FE 0A",   "41 !FE",      "0D 0D 0D 0A 0A 41", "42",
};

TEST(ExactPattern, WildcardsMasksAndRangesTakeTheGeneralMatcher) {
  for (const char* cells : {"0D ?? 0A", "m0 0A", "0D r1", "??"}) {
    EXPECT_FALSE(IsExactPattern(Pattern(cells))) << cells;
  }
  for (const char* cells : kExactPatterns) {
    EXPECT_TRUE(IsExactPattern(Pattern(cells))) << cells;
    EXPECT_FALSE(IsExactPattern(AsRange(Pattern(cells)))) << cells;
  }
}

// Every pattern, both directions, from positions all over the capture,
// including either end and chunk borders of the filter.
void ExpectSameAsGeneralMatcher(const capture::CaptureInfo& info, const std::vector<int>& positions,
                                const std::string& what,
                                const std::vector<const char*>& patterns = {
                                    std::begin(kExactPatterns), std::end(kExactPatterns)}) {
  for (const char* cells : patterns) {
    const SearchCriteria exact = Pattern(cells);
    const SearchCriteria general = AsRange(exact);
    for (int direction : {kForward, kBackward}) {
      for (int position : positions) {
        ASSERT_EQ(Search(exact, info, position, direction),
                  Search(general, info, position, direction))
            << what << ": \"" << cells << "\" from " << position << " dir " << direction;
      }
    }
  }
}

TEST(ExactPattern, SameHitsAsTheGeneralMatcherOnDenseTraffic) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    StoreFixture store;
    const std::vector<uint32_t> codes = DenseTraffic(seed, 5000);
    store.Load(codes);
    const int n = static_cast<int>(codes.size());
    std::vector<int> positions{-1, 0, 1, 2, n - 3, n - 2, n - 1, 2047, 2048, 4095, 4096};
    for (int p = 5; p < n; p += 97) positions.push_back(p);
    ExpectSameAsGeneralMatcher(store.info, positions, "seed " + std::to_string(seed));
  }
}

TEST(ExactPattern, SameHitsAsTheGeneralMatcherOnGeneratedTraffic) {
  StoreFixture store;
  capture::GeneratorOptions options;
  options.records = 6000;
  options.lineStates = true;
  capture::GenerateCapture(store.info, options);
  std::vector<int> positions{-1, 0, store.info.last};
  for (int p = 3; p < store.info.last; p += 211) positions.push_back(p);
  ExpectSameAsGeneralMatcher(store.info, positions, "generated");
}

TEST(ExactPattern, SameHitsAsTheGeneralMatcherRoundTheEndOfAWrappedRing) {
  StoreFixture store;
  store.MakeWrapped(150);
  const std::vector<uint32_t> codes = DenseTraffic(7, 300);
  store.Put(kCaptureCapacity - 150, codes);  // indexes capacity-150 .. 149
  // Each search here passes the whole ring: a few patterns only.
  ExpectSameAsGeneralMatcher(store.info, {-1, 140, kCaptureCapacity - 5}, "wrapped",
                             {"0D 0D 0A", "0A 0D 0A 0D"});
}

// The first index in scan order from `start` that `hit` takes, or -1.
template <typename Hit>
int StepByStep(int n, int start, int direction, Hit&& hit) {
  for (int step = 0; step < n; ++step) {
    const int i = direction == kForward ? (start + step) % n : ((start - step) % n + n) % n;
    if (hit(i)) return i;
  }
  return -1;
}

TEST(FilteredSearch, ErrorsAndIdleAgreeWithARecordByRecordScan) {
  StoreFixture store;
  const std::vector<uint32_t> codes = DenseTraffic(11, 5000);
  store.Load(codes);
  const capture::CaptureInfo& info = store.info;
  const int n = static_cast<int>(codes.size());
  auto kind = [&](int i) { return capture::Kind(info, i); };
  std::vector<int> positions{-1, 0, 1, n - 2, n - 1, 2046, 2047, 2048, 2049};
  for (int p = 4; p < n; p += 89) positions.push_back(p);

  for (int direction : {kForward, kBackward}) {
    for (int position : positions) {
      // Errors of the selected kind: from the record after (or before) the position.
      for (uint32_t code : {0u, 1u}) {
        SearchCriteria errors(SystemTime{});
        errors.kind = kError;
        errors.errorKinds = ErrorKindBit(code);
        const int from =
            position < 0 ? 0 : (direction == kForward ? position + 1 : position - 1 + n) % n;
        const int error = StepByStep(n, from, direction, [&](int i) {
          return (kind(i) == capture::kKindSdError || kind(i) == capture::kKindRdError) &&
                 (capture::Hi(info, i) & 0xFF) == code;
        });
        const bool found = FindRecord(errors, info, position, direction);
        EXPECT_EQ(found, error >= 0) << "error " << code << " from " << position;
        if (found && error >= 0) {
          EXPECT_EQ(errors.hitStart, error) << "from " << position << " dir " << direction;
        }
      }

      // Idle: each bound pair, from after the position going forward and
      // from three records before it going backward.
      for (auto [low, high] :
           {std::pair{0, 0}, {50, 50}, {1, 100}, {20000, 0}, {0, 7}, {9999999, 0}}) {
        SearchCriteria idle(SystemTime{});
        idle.kind = kIdle;
        idle.idleLow = low;
        idle.idleHigh = high;
        const int idleFrom =
            position < 0 ? 0 : (direction == kForward ? position + 1 : position - 3 + n) % n;
        const int head = StepByStep(n, idleFrom, direction, [&](int i) {
          if (kind(i) != capture::kKindIdleHead) return false;
          if (kind(capture::NextIndex(i)) != capture::kKindIdleCont ||
              kind(capture::NextIndex(capture::NextIndex(i))) != capture::kKindIdleCont)
            return true;
          const int64_t length = IdleLength(info, i);
          // The criteria's copies: older compilers do not let a lambda
          // capture a structured binding.
          return (idle.idleLow <= 0 || length >= idle.idleLow) &&
                 (idle.idleHigh <= 0 || length <= idle.idleHigh);
        });
        const bool found = FindRecord(idle, info, position, direction);
        EXPECT_EQ(found, head >= 0) << low << ".." << high << " from " << position;
        if (found && head >= 0) {
          EXPECT_EQ(idle.hitStart, head)
              << low << ".." << high << " from " << position << " dir " << direction;
        }
      }
    }
  }
}

}  // namespace
}  // namespace lmr::search
