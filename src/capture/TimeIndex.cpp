// Record times: the walk, the stamps it anchors to, the checkpoints and the
// texts that show no more digits than a time's tolerance allows.
#include "capture/TimeIndex.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "capture/TimeFields.h"

namespace lmr::capture {
namespace {

constexpr int64_t kNsPerTenthOfMs = 100000;
// A stamp ahead of the time before it by more than both can be off and this
// much more is taken as a clock that was set forward.
constexpr int64_t kForwardJumpSlackNs = kNsPerSecond;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Days from 2000-01-01 to a date, or nothing for a date that does not exist.
std::optional<int64_t> DaysFrom2000(int year, int month, int day) {
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year},
                            std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return std::nullopt;
  return (sys_days{date} - sys_days{2000y / January / 1}).count();
}

// A readable stamp: the epoch its fields allow, its time in that epoch and
// its resolution (the instrument's clock shows the last whole unit).
struct StampPoint {
  StampEpoch epoch;
  int month = 0, day = 0;  // kMonthDay: the date, placed in a year later
  int64_t ns = 0;          // kDated: from 2000-01-01; others: time of day
  int64_t resolutionNs = 0;
};

std::optional<StampPoint> ParseStamp(const StampValue& v) {
  const StampLines* lines = StampLinesOf(v.format);
  if (!lines) return std::nullopt;
  const StampDigits s = DigitsOfStamp(v);
  // A digit field above 9 is a damaged item, as is a time that cannot be.
  for (int d : {s.y1, s.y0, s.m1, s.m0, s.d1, s.d0, s.h1, s.h0, s.n1, s.n0, s.s1, s.s0, s.f1, s.f0})
    if (d > 9) return std::nullopt;
  StampPoint p;
  int64_t timeOfDay = 0;
  if (lines->time) {
    if (s.Hour() > 23 || s.Minute() > 59 || s.Second() > 59) return std::nullopt;
    timeOfDay = ((s.Hour() * 60 + s.Minute()) * 60 + s.Second()) * kNsPerSecond +
                s.Hundredths() * (kNsPerSecond / 100);
    p.resolutionNs = lines->hundredths ? kNsPerSecond / 100 : kNsPerSecond;
  } else {
    p.resolutionNs = kNsPerDay;
  }
  if (!lines->date) {
    p.epoch = StampEpoch::kTimeOnly;
    p.ns = timeOfDay;
    return p;
  }
  // 2000 is a leap year: a February 29 without its year still reads.
  const auto days = DaysFrom2000(2000 + (lines->year ? s.Year() : 0), s.Month(), s.Day());
  if (!days) return std::nullopt;
  p.epoch = lines->year ? StampEpoch::kDated : StampEpoch::kMonthDay;
  p.month = s.Month();
  p.day = s.Day();
  p.ns = lines->year ? *days * kNsPerDay + timeOfDay : timeOfDay;
  return p;
}

// The calendar year of a time counted from 2000-01-01.
int YearOf(int64_t ns) {
  using namespace std::chrono;
  const year_month_day date{sys_days{2000y / January / 1} +
                            std::chrono::days{FloorDiv(ns, kNsPerDay)}};
  return static_cast<int>(date.year());
}

int64_t PowerOfTen(int n) {
  int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// `ns` rounded to `decimals` decimals of a second, in units of the last one.
int64_t RoundedUnits(int64_t ns, int decimals) {
  const int64_t unit = PowerOfTen(9 - decimals);
  const int64_t q = ns / unit, r = ns % unit;
  if (r < 0) return q - (-r * 2 >= unit ? 1 : 0);
  return q + (r * 2 >= unit ? 1 : 0);
}

}  // namespace

int64_t CharacterFrame::Nanoseconds(int64_t count) const {
  if (baudRate <= 0) return 0;
  // Whole seconds and the rest apart, so that no product overflows.
  const int64_t bitCount = count * bits;
  const int64_t rest = bitCount % baudRate;
  return bitCount / baudRate * kNsPerSecond + (rest * kNsPerSecond + baudRate / 2) / baudRate;
}

int64_t CharacterFrame::BitNanoseconds() const {
  return baudRate <= 0 ? 0 : (kNsPerSecond + baudRate - 1) / baudRate;
}

std::optional<CharacterFrame> CharacterTime(const settings::MeasurementSettings& s) {
  if (s.baudRate <= 0) return std::nullopt;
  int data = 0, parity = 0, stop = 0;
  if (s.protocol == settings::kAsync) {
    data = s.charFormat & 0xF;
    if (data != 7 && data != 8) data = 8;
    stop = (s.charFormat >> 4) & 3;
    if (stop != 1 && stop != 2) stop = 1;
    const int p = (s.charFormat >> 6) & 7;
    parity = p == 2 || p == 3 || p == 4 ? 1 : 0;
  } else if (s.protocol == settings::kModbus) {
    data = (s.modbusOptions & 3) == 1 ? 8 : 7;
    const int p = (s.modbusOptions >> 2) & 7;
    parity = p == 2 || p == 3 ? 1 : 0;
    stop = parity ? 1 : 2;
  } else {
    return std::nullopt;
  }
  return CharacterFrame{1 + data + parity + stop, s.baudRate};
}

TimeWalker::TimeWalker(const CaptureInfo& info)
    : info_(&info),
      character_(CharacterTime(info.settings)),
      gapsRecorded_(info.settings.idleDisplay != 0) {
  base_ = character_ ? TimeBase::kCharacters : TimeBase::kIdleOnly;
  for (uint32_t kind : {kKindSdData, kKindRdData, kKindSdError, kKindRdError}) {
    // A character received with a line error takes its time like any other.
    characterOf_[kind] = character_ ? 1 : 0;
    // Without a clock a transfer's time is unknown; without idle recording,
    // so is the gap after each character.
    unknownOf_[kind] = !character_ || !gapsRecorded_ ? 1 : 0;
  }
  if (!character_) unknownOf_[kKindI2cCondition] = 1;
}

TimeValue TimeWalker::Between(const TimeCounts& from, const TimeCounts& to) const {
  TimeValue t;
  const int64_t chars = to.characters - from.characters;
  t.ns = (to.idleTenthsOfMs - from.idleTenthsOfMs) * kNsPerTenthOfMs;
  t.toleranceNs = (to.idleSlack - from.idleSlack) * kNsPerTenthOfMs;
  if (character_) t.ns += character_->Nanoseconds(chars);
  // A character's time is known to within its first bit; without a clock,
  // to the instrument's finest idle unit.
  t.toleranceNs += character_ ? character_->BitNanoseconds() : kNsPerTenthOfMs;
  t.minimum = to.unknownGaps != from.unknownGaps;
  return t;
}

void TimeWalker::Stamp(State& s, int32_t i) const {
  const auto point = ParseStamp(DecodeStamp(*info_, i));
  if (!point) {
    // A damaged stamp leaves the absolute time running from the last good one.
    if (summary_) ++summary_->damagedStamps;
    return;
  }
  const Anchor& last = s.anchor;
  const bool before = last.offset >= 0;
  const TimeValue elapsed = before ? Between(last.at, s.counts) : TimeValue{};
  const int64_t predicted = last.ns + elapsed.ns;
  Anchor next;
  next.offset = s.offset;
  next.epoch = point->epoch;
  next.resolutionNs = point->resolutionNs;
  next.at = s.counts;
  next.ns = point->ns;
  // What a stamp does not carry (the year, the date) is taken from the time
  // before it: the stamp is placed where it lies nearest that time.
  if (point->epoch == StampEpoch::kMonthDay) {
    const bool nearYear = before && last.epoch != StampEpoch::kTimeOnly;
    const int year = nearYear ? YearOf(predicted) : 2000;
    bool placed = false;
    for (int y : {year - 1, year, year + 1}) {
      const auto days = DaysFrom2000(y, point->month, point->day);
      if (!days || (!nearYear && y != year)) continue;
      const int64_t ns = *days * kNsPerDay + point->ns;
      if (!placed || std::llabs(ns - predicted) < std::llabs(next.ns - predicted)) next.ns = ns;
      placed = true;
    }
    // February 29 in none of the years near the time before it.
    if (!placed) {
      if (summary_) ++summary_->damagedStamps;
      return;
    }
    if (nearYear) next.epoch = last.epoch;
  } else if (point->epoch == StampEpoch::kTimeOnly && before) {
    next.ns = point->ns + FloorDiv(predicted - point->ns + kNsPerDay / 2, kNsPerDay) * kNsPerDay;
    next.epoch = last.epoch;
  }
  const bool comparable = before && next.epoch == last.epoch;
  bool keepLast = false;
  if (comparable) {
    const int64_t foreseen = last.resolutionNs + elapsed.toleranceNs;
    const int64_t diff = next.ns - predicted;
    // Time that went unrecorded only ever makes a stamp later than foreseen.
    next.clockSet = diff < -(foreseen + next.resolutionNs) ||
                    (!elapsed.minimum && diff > foreseen + next.resolutionNs + kForwardJumpSlackNs);
    // A coarser stamp that agrees with the time before it (a date alone, a
    // second after hundredths) does not make that time coarser.
    keepLast = !next.clockSet && !elapsed.minimum && next.resolutionNs > foreseen;
  }
  if (summary_) {
    ++summary_->stamps;
    if (next.clockSet) ++summary_->clockSets;
  }
  if (!keepLast) s.anchor = next;
}

void TimeWalker::Enter(State& s, int32_t i) const {
  const uint32_t kind = KindOf(info_->ring[i].code);
  // An idle item is the gap before the next character: it lies between its
  // own records and the next record that is not one of its continuations.
  if (s.pending.active && kind != kKindIdleCont) {
    s.counts.idleTenthsOfMs += s.pending.add.idleTenthsOfMs;
    s.counts.idleSlack += s.pending.add.idleSlack;
    s.counts.unknownGaps += s.pending.add.unknownGaps;
    s.pending.active = false;
  }
  if (kind == kKindStampHead) Stamp(s, i);
}

void TimeWalker::Leave(State& s, int32_t i) const {
  const uint32_t kind = KindOf(info_->ring[i].code);
  s.counts.characters += characterOf_[kind];
  s.counts.unknownGaps += unknownOf_[kind];
  ++s.offset;
  if (kind != kKindIdleHead) return;
  const IdleValue v = DecodeIdle(*info_, i);
  s.pending = {};
  s.pending.active = true;
  if (const IdleUnit* unit = IdleUnitOf(v.unit)) {
    s.pending.add.idleTenthsOfMs = static_cast<int64_t>(v.value) * unit->tenthsOfMs;
    s.pending.add.idleSlack = unit->tenthsOfMs;
    if (summary_) ++summary_->idleItems;
  } else {
    s.pending.add.unknownGaps = 1;
    if (summary_) ++summary_->unreadableIdle;
  }
}

RecordTime TimeWalker::TimeOf(const State& s) const {
  RecordTime t;
  t.relative = Relative(s.counts);
  if (s.anchor.offset >= 0) {
    const TimeValue since = Between(s.anchor.at, s.counts);
    AbsoluteTime a;
    a.epoch = s.anchor.epoch;
    a.time = {s.anchor.ns + since.ns, s.anchor.resolutionNs + since.toleranceNs, since.minimum};
    a.stampOffset = s.anchor.offset;
    a.clockSet = s.anchor.clockSet;
    t.absolute = a;
  }
  return t;
}

RecordTime TimeWalker::TimeAt(int32_t i) const {
  State s = state_;
  TimeWalker quiet = *this;
  quiet.summary_ = nullptr;
  quiet.Enter(s, i);
  return TimeOf(s);
}

void TimeWalker::Step(int32_t i) {
  const uint32_t kind = KindOf(info_->ring[i].code);
  State& s = state_;
  // Most records are characters between items: only their counts move.
  if (!s.pending.active && kind != kKindIdleHead && kind != kKindStampHead) {
    s.counts.characters += characterOf_[kind];
    s.counts.unknownGaps += unknownOf_[kind];
    ++s.offset;
    return;
  }
  Enter(s, i);
  Leave(s, i);
}

namespace {

// Walks from record k up to the next idle or stamp head (or `end`) and
// returns the data and error records passed in the low half, the conditions
// in the high half.
inline uint64_t ScanToHead(const CaptureRecord* r, int64_t& k, int64_t end) {
  static constexpr std::array<uint64_t, 16> kCount = [] {
    std::array<uint64_t, 16> c{};
    c[kKindSdData] = c[kKindRdData] = c[kKindSdError] = c[kKindRdError] = 1;
    c[kKindI2cCondition] = uint64_t{1} << 32;
    return c;
  }();
  uint64_t packed = 0;
  for (; k < end; ++k) {
    const uint32_t kind = KindOf(r[k].code);
    if ((kind | 2) == kKindStampHead) break;  // 5 or 7
    packed += kCount[kind];
  }
  return packed;
}

}  // namespace

int32_t TimeWalker::Skip(int32_t i, int64_t count) {
  const CaptureRecord* ring = info_->ring.Records();
  const int64_t perCharacter = characterOf_[kKindSdData];
  const int64_t unknownPerCharacter = unknownOf_[kKindSdData];
  const int64_t unknownPerCondition = unknownOf_[kKindI2cCondition];
  State& s = state_;
  while (count > 0) {
    // The records up to the ring's end are counted in registers: characters,
    // conditions and whole idle items between other records. A stamp, an
    // idle item cut by the run's end and a stray continuation take the steps
    // of Step.
    const CaptureRecord* r = ring + i;
    const int64_t run = std::min<int64_t>(count, kCaptureCapacity - i);
    int64_t characters = 0, conditions = 0, idleTenths = 0, idleSlack = 0, unreadable = 0,
            idleItems = 0, start = 0;
    auto flush = [&](int64_t k) {
      s.counts.characters += characters * perCharacter;
      s.counts.unknownGaps +=
          characters * unknownPerCharacter + conditions * unknownPerCondition + unreadable;
      s.counts.idleTenthsOfMs += idleTenths;
      s.counts.idleSlack += idleSlack;
      s.offset += k - start;
      if (summary_) {
        summary_->idleItems += idleItems;
        summary_->unreadableIdle += unreadable;
      }
      characters = conditions = idleTenths = idleSlack = unreadable = idleItems = 0;
      start = k;
    };
    int64_t k = 0;
    // An idle item that a look-up or an earlier run left open first.
    for (; k < run && s.pending.active; start = ++k) Step(static_cast<int32_t>(i + k));
    while (k < run) {
      const uint64_t packed = ScanToHead(r, k, run);
      characters += packed & 0xFFFFFFFFu;
      conditions += packed >> 32;
      if (k == run) break;
      const uint32_t code = r[k].code;
      const uint32_t kind = KindOf(code);
      if (kind == kKindIdleHead && k + 3 < run && KindOf(r[k + 1].code) == kKindIdleCont &&
          KindOf(r[k + 2].code) == kKindIdleCont && KindOf(r[k + 3].code) != kKindIdleCont) {
        // The gap belongs before record k + 3, and nothing is asked of the
        // records between: it is counted at once.
        const IdleValue v = DecodeIdle(code, r[k + 1].code, r[k + 2].code);
        if (const IdleUnit* unit = IdleUnitOf(v.unit)) {
          idleTenths += static_cast<int64_t>(v.value) * unit->tenthsOfMs;
          idleSlack += unit->tenthsOfMs;
          ++idleItems;
        } else {
          ++unreadable;
        }
        k += 3;
        continue;
      }
      flush(k);
      do {
        Step(static_cast<int32_t>(i + k));
        start = ++k;
      } while (k < run && s.pending.active);
    }
    flush(run);
    count -= run;
    i = static_cast<int32_t>(i + run == kCaptureCapacity ? 0 : i + run);
  }
  return i;
}

bool TimeIndex::Build(const CaptureInfo& info, Control* control) {
  checkpoints_.clear();
  summary_ = {};
  complete_ = false;
  TimeWalker walker(info);
  base_ = walker.base();
  character_ = walker.character();
  walker.CountInto(&summary_);
  const int64_t n = RecordCount(info, info.first, info.last);
  checkpoints_.reserve(static_cast<size_t>(n / kCheckpointSpacing + 1));
  int32_t i = info.first;
  for (int64_t done = 0; done < n; done += kCheckpointSpacing) {
    if (control && control->stop.load(std::memory_order_relaxed)) {
      checkpoints_.clear();
      summary_ = {};
      return false;
    }
    checkpoints_.push_back(walker.state_);
    i = walker.Skip(i, std::min(kCheckpointSpacing, n - done));
    if (control) control->walked.store(std::min(n, done + kCheckpointSpacing));
  }
  summary_.records = n;
  complete_ = true;
  return true;
}

TimeWalker TimeIndex::WalkerAt(const CaptureInfo& info, int64_t offset) const {
  TimeWalker walker(info);
  int64_t from = 0;
  if (complete_ && !checkpoints_.empty()) {
    const size_t c =
        std::min(checkpoints_.size() - 1, static_cast<size_t>(offset / kCheckpointSpacing));
    walker.state_ = checkpoints_[c];
    from = walker.state_.offset;
  }
  int64_t index = info.first + from;
  if (index >= kCaptureCapacity) index -= kCaptureCapacity;
  walker.Skip(static_cast<int32_t>(index), offset - from);
  walked_ += offset - from;
  return walker;
}

namespace {

int32_t IndexAtOffset(const CaptureInfo& info, int64_t offset) {
  int64_t i = info.first + offset;
  if (i >= kCaptureCapacity) i -= kCaptureCapacity;
  return static_cast<int32_t>(i);
}

}  // namespace

RecordTime TimeIndex::TimeOf(const CaptureInfo& info, int64_t offset) const {
  return WalkerAt(info, offset).TimeAt(IndexAtOffset(info, offset));
}

TimeValue TimeIndex::Span(const CaptureInfo& info, int64_t from, int64_t to) const {
  auto countsAt = [&](const TimeWalker& w, int64_t offset) {
    TimeWalker::State s = w.state_;
    w.Enter(s, IndexAtOffset(info, offset));
    return s.counts;
  };
  const TimeWalker a = WalkerAt(info, from);
  const TimeWalker b = WalkerAt(info, to);
  return a.Between(countsAt(a, from), countsAt(b, to));
}

bool TimeIndex::HasTime() const {
  return character_.has_value() || summary_.idleItems > 0 || summary_.stamps > 0;
}

int DecimalsFor(int64_t toleranceNs) {
  if (toleranceNs <= 0) return 9;
  int digits = 0;
  for (int64_t t = toleranceNs; t >= 10; t /= 10) ++digits;
  return std::clamp(9 - digits, 0, 9);
}

std::string RelativeText(const TimeValue& t) {
  const int d = DecimalsFor(t.toleranceNs);
  const int64_t units = RoundedUnits(t.ns, d);
  const int64_t scale = PowerOfTen(d);
  if (d == 0) return fmt::format("+{}", units);
  return fmt::format("+{}.{:0{}}", units / scale, units % scale, d);
}

std::string AbsoluteText(const AbsoluteTime& t) {
  using namespace std::chrono;
  const bool dateOnly = t.time.toleranceNs >= kNsPerDay && t.epoch != StampEpoch::kTimeOnly;
  const int d = dateOnly ? 0 : DecimalsFor(t.time.toleranceNs);
  const int64_t scale = PowerOfTen(d);
  // A date alone is the day the time falls in; digits are rounded.
  const int64_t units = dateOnly ? FloorDiv(t.time.ns, kNsPerSecond) : RoundedUnits(t.time.ns, d);
  const int64_t unitsPerDay = 86400 * scale;
  const int64_t days = FloorDiv(units, unitsPerDay);
  const int64_t inDay = units - days * unitsPerDay;
  const int64_t secs = inDay / scale;
  std::string text;
  if (t.epoch == StampEpoch::kTimeOnly) {
    if (days != 0) text = fmt::format("{:+d}d ", days);
  } else {
    const year_month_day date{sys_days{2000y / January / 1} + std::chrono::days{days}};
    const unsigned month = static_cast<unsigned>(date.month());
    const unsigned day = static_cast<unsigned>(date.day());
    if (t.epoch == StampEpoch::kDated) {
      text = fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(date.year()), month, day);
    } else {
      text = fmt::format("{:02d}-{:02d}", month, day);
    }
    if (dateOnly) return text;
    text += ' ';
  }
  text += fmt::format("{:02d}:{:02d}:{:02d}", secs / 3600, secs / 60 % 60, secs % 60);
  if (d > 0) text += fmt::format(".{:0{}}", inDay % scale, d);
  return text;
}

std::string TimeText(const RecordTime& t) {
  return t.absolute ? AbsoluteText(*t.absolute) : RelativeText(t.relative);
}

}  // namespace lmr::capture
