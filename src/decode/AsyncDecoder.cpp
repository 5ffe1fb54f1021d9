// ASYNC messages: per direction, split by the capture's frame codes, or
// where a direction has none by idle gaps of at least the frame gap time, by
// row breaks and by the other side starting to talk.
#include <algorithm>
#include <climits>
#include <vector>

#include "decode/StreamDecoder.h"

namespace lmr::decode {
namespace {

using capture::HiOf;
using capture::KindOf;

class AsyncDecoder final : public StreamDecoder<AsyncDecoder> {
 public:
  explicit AsyncDecoder(const DecodeSettings& s) : StreamDecoder(s) {
    for (uint32_t d = 0; d < 2; ++d) {
      const settings::FrameCode& start = s.frameCodes[2 * d];
      const settings::FrameCode& end = s.frameCodes[2 * d + 1];
      side_[d].start = start.present == 1 ? start.code : -1;
      side_[d].end = end.present == 1 ? end.code : -1;
      side_[d].clean = clean_;
    }
    anyCodes_ = side_[0].ByCodes() || side_[1].ByCodes();
  }

  void Record(int32_t index, uint32_t code) {
    const uint32_t kind = KindOf(code);
    switch (kind) {
      case capture::kKindSdData:
      case capture::kKindRdData:
      case capture::kKindSdError:
      case capture::kKindRdError: {
        const bool data = kind <= capture::kKindRdData;
        const uint32_t d = (kind - 1) & 1u;
        Side& s = side_[d];
        last_ = d;
        const uint32_t hi = HiOf(code);
        const int byte = data ? static_cast<int>(hi & 0xFF) : -1;
        if (!s.ByCodes()) {
          // Without frame codes the other side talking ends this side's message.
          Side& o = side_[d ^ 1u];
          if (o.open) Close(o, true);
        }
        if (s.open && ((hi & 0x100u) || (byte >= 0 && byte == s.start))) Close(s, true);
        if (!s.open) Open(s, d, index);
        s.msg.last = index;
        if (!data) s.msg.flags |= kFlagErrorInside;
        if (byte >= 0 && byte == s.end) Close(s, true);
        break;
      }
      default:
        break;
    }
    ++position_;
  }

  // A gap at least the frame gap time (or of unknown length) ends the
  // messages of the sides that have no frame codes.
  void Gap(int64_t ns) {
    if (ns >= 0 && ns < settings_.frameGapNs) return;
    for (Side& s : side_) {
      if (s.ByCodes()) continue;
      if (s.open) Close(s, false);
      s.clean = true;
    }
  }

  // Data of the side that spoke last, inside its open message, with no row
  // break and no frame code, only extends it (without codes the other side
  // must be quiet, as its message would end).
  //
  // Without frame codes, blocks of 64 records without line errors or loose
  // idle records first: the walk visits idle items and the data records
  // that begin a run of their side (after a row break, the other side or a
  // record of another kind) through Record; the rest of each run only
  // extends its message. Records of other kinds change nothing.
  int32_t Skip(const capture::CaptureRecord* r, int32_t i, int32_t end) {
    if (!anyCodes_) i = Blocks(r, i, end);
    if (i >= end) return i;
    Side& s = side_[last_];
    if (!s.open || (!s.ByCodes() && side_[last_ ^ 1u].open)) return i;
    const uint32_t want = (capture::kKindSdData + last_) << 4;
    const int32_t from = i;
    if (s.ByCodes()) {
      for (; i < end && (r[i].code >> 24) == want; ++i) {
        const int byte = static_cast<int>((r[i].code >> 16) & 0xFF);
        if (byte == s.start || byte == s.end) break;
      }
    } else {
      while (i < end && (r[i].code >> 24) == want) ++i;
    }
    if (i != from) {
      s.msg.last = i - 1;
      position_ += i - from;
    }
    return i;
  }

  int32_t Blocks(const capture::CaptureRecord* r, int32_t i, int32_t end) {
    constexpr std::array<TopTest, 6> kTests{{
        {0xF1, capture::kKindSdData << 4},
        {0xF1, (capture::kKindSdData << 4) | 1u},  // with a row break
        {0xF1, capture::kKindRdData << 4},
        {0xF1, (capture::kKindRdData << 4) | 1u},
        {0xF0, capture::kKindSdError << 4},
        {0xF0, capture::kKindRdError << 4},
    }};
    while (end - i >= 64) {
      const BlockKinds<6> k = ClassifyBlock(r + i, kTests);
      const uint64_t plain[2] = {k.pass[0], k.pass[2]};
      const uint64_t items = WholeIdleItems(k.idleHead, k.idleCont);
      const uint64_t other = k.pass[4] | k.pass[5] | LooseIdleRecords(k.idleHead, k.idleCont);
      const int limit = other ? __builtin_ctzll(other) : 64;
      const uint64_t within = ~BitsFrom(limit);
      // A plain record right after one of its side's data continues that run.
      const uint64_t starts = (plain[0] & ~((plain[0] | k.pass[1]) << 1)) |
                              (plain[1] & ~((plain[1] | k.pass[3]) << 1));
      uint64_t events = (items | k.pass[1] | k.pass[3] | starts) & within;
      while (events) {
        const int e = __builtin_ctzll(events);
        const uint32_t code = r[i + e].code;
        if (items >> e & 1u) {
          idle_.Complete();
          Gap(IdleNs(code, r[i + e + 1].code, r[i + e + 2].code));
        } else {
          Record(i + e, code);
          // The plain records of the same side after it.
          const uint64_t after = e == 63 ? 0 : (plain[last_] & within) >> (e + 1);
          const int n = __builtin_ctzll(~after);
          if (n > 0) {
            side_[last_].msg.last = i + e + n;
            position_ += n;
          }
        }
        events &= events - 1;
      }
      i += limit;
      if (limit < 64) return i;
    }
    return i;
  }

  // A direction with an end code knows its message is unfinished; one split
  // by gaps cannot tell, and the capture may have stopped mid-message.
  void End() {
    for (Side& s : side_)
      if (s.open) {
        s.msg.flags |= kFlagCutAtEnd;
        Close(s, false);
      }
    Release();
  }

 private:
  struct Side {
    int start = -1;  // start code, or -1
    int end = -1;    // end code, or -1
    bool clean = true;
    bool open = false;
    int64_t firstPosition = 0;
    Message msg;
    bool ByCodes() const { return start >= 0 || end >= 0; }
  };

  struct Closed {
    int64_t position;
    Message msg;
  };

  void Open(Side& s, uint32_t d, int32_t index) {
    s.open = true;
    s.firstPosition = position_;
    s.msg = Message{};
    s.msg.first = s.msg.last = index;
    s.msg.flags = DirectionFlags(d);
    if (!s.clean) s.msg.flags |= kFlagCutAtStart;
  }

  void Close(Side& s, bool delimiter) {
    s.open = false;
    if (delimiter) s.clean = true;
    // Usually nothing waits and the other side began nothing earlier: the
    // message goes out at once, without a trip through the waiting list.
    const Side& o = side_[&s == &side_[0] ? 1 : 0];
    if (closed_.empty() && !(o.open && o.firstPosition < s.firstPosition)) {
      Emit(s.msg);
      return;
    }
    const auto at =
        std::upper_bound(closed_.begin(), closed_.end(), s.firstPosition,
                         [](int64_t position, const Closed& c) { return position < c.position; });
    closed_.insert(at, {s.firstPosition, s.msg});
    Release();
  }

  // Messages are numbered in the order they began: one that ends while the
  // other side's message, begun earlier, is still open waits for it.
  void Release() {
    int64_t limit = INT64_MAX;
    for (const Side& s : side_)
      if (s.open) limit = std::min(limit, s.firstPosition);
    size_t n = 0;
    while (n < closed_.size() && closed_[n].position < limit) Emit(closed_[n++].msg);
    closed_.erase(closed_.begin(), closed_.begin() + static_cast<std::ptrdiff_t>(n));
  }

  Side side_[2];
  bool anyCodes_ = false;
  uint32_t last_ = 0;  // the side of the last data or error record
  int64_t position_ = 0;
  std::vector<Closed> closed_;
};

}  // namespace

std::unique_ptr<Decoder> MakeAsyncDecoder(const DecodeSettings& s) {
  return std::make_unique<AsyncDecoder>(s);
}

}  // namespace lmr::decode
