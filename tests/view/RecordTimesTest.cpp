// The byte rate of a selection: digits down to the decade of what the span's
// tolerance leaves unknown, an upper bound after a span that is a lower
// bound, and nothing where the span does not tell.
#include <gtest/gtest.h>

#include "view/RecordTimes.h"

namespace lmr::view {
namespace {

constexpr int64_t kMs = 1000000;

TEST(RecordTimes, RateDigitsFollowTheSpansTolerance) {
  struct Case {
    int64_t bytes;
    capture::TimeValue span;
    const char* text;
  };
  const Case cases[] = {
      // 9600 8N1 back to back: 960 ± 51 (one bit of 0.104 ms over 2.08 ms).
      {2, {2083333, 104167, false}, "960バイト/秒"},
      // Ten bytes over 10.4 ms: 960 ± 10.
      {10, {10416667, 104167, false}, "960バイト/秒"},
      // 960 ± 107: the hundreds are the last digit known.
      {2, {2083333, 208334, false}, "1000バイト/秒"},
      // 2 over 1.0010833 s ± 1.1 ms: 1.998 ± 0.002.
      {2, {1001083333, 1104167, false}, "1.998バイト/秒"},
      // A tiny tolerance shows three decimals at most.
      {3, {1000 * kMs, 1, false}, "3.000バイト/秒"},
      // The span is at least this: the rate is at most that.
      {3, {5 * kMs, 1100000, true}, "<=600バイト/秒"},
      // Nothing known: a span no longer than its tolerance, or one byte alone.
      {2, {kMs, kMs, false}, ""},
      {0, {5 * kMs, 100000, false}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RateText(c.bytes, c.span), c.text) << c.bytes << " over " << c.span.ns;
}

}  // namespace
}  // namespace lmr::view
