// The common part of the protocol decoders: walking the ring chunk by chunk,
// assembling idle items into gaps, and numbering the messages they complete.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>

#include "capture/CaptureStore.h"
#include "capture/TimeFields.h"
#include "decode/Decoder.h"

namespace lmr::decode {

// The silence an idle item measured in nanoseconds; -1 when its unit is
// unreadable, a gap of unknown length.
inline int64_t IdleNs(uint32_t head, uint32_t cont1, uint32_t cont2) {
  const capture::IdleValue v = capture::DecodeIdle(head, cont1, cont2);
  const capture::IdleUnit* unit = capture::IdleUnitOf(v.unit);
  return unit ? static_cast<int64_t>(v.value) * unit->tenthsOfMs * 100000 : -1;
}

// What a decoder asks of the top byte (kind, frame code, row break) of a
// record: (top & mask) == value.
struct TopTest {
  uint32_t mask;
  uint32_t value;
};

// The records of a block of 64 that pass each test, and its idle heads and
// continuations: bit k for record k.
template <size_t N>
struct BlockKinds {
  std::array<uint64_t, N> pass{};
  uint64_t idleHead = 0;
  uint64_t idleCont = 0;
  uint64_t low = 0;  // with a `lowBit`: the records whose code has it set
  bool operator==(const BlockKinds&) const = default;
};

// ClassifyBlock one record at a time: where there are no vector compares,
// and the reference for them.
template <size_t N>
inline BlockKinds<N> ClassifyBlockPlain(const capture::CaptureRecord* r,
                                        const std::array<TopTest, N>& tests,
                                        uint32_t lowBit = 0) {
  BlockKinds<N> k;
  for (int j = 0; j < 64; ++j) {
    const uint32_t code = r[j].code, top = code >> 24;
    for (size_t t = 0; t < N; ++t)
      k.pass[t] |= uint64_t{(top & tests[t].mask) == tests[t].value} << j;
    k.idleHead |= uint64_t{top >> 4 == capture::kKindIdleHead} << j;
    k.idleCont |= uint64_t{top >> 4 == capture::kKindIdleCont} << j;
    if (lowBit) k.low |= uint64_t{(code & lowBit) == lowBit} << j;
  }
  return k;
}

// Sorts the 64 records from `r` on, sixteen at a time (their top bytes in
// one vector), so that a decoder walks the few records that matter and
// counts the others instead of testing them one by one.
template <size_t N>
inline BlockKinds<N> ClassifyBlock(const capture::CaptureRecord* r,
                                   const std::array<TopTest, N>& tests, uint32_t lowBit = 0) {
#if !defined(__SSE2__)
  return ClassifyBlockPlain(r, tests, lowBit);
#else
  static_assert(sizeof(capture::CaptureRecord) == 8);
  __m128i masks[N], values[N];
  for (size_t t = 0; t < N; ++t) {
    masks[t] = _mm_set1_epi8(static_cast<char>(tests[t].mask));
    values[t] = _mm_set1_epi8(static_cast<char>(tests[t].value));
  }
  const __m128i high = _mm_set1_epi8(static_cast<char>(0xF0));
  const __m128i head = _mm_set1_epi8(static_cast<char>(capture::kKindIdleHead << 4));
  const __m128i cont = _mm_set1_epi8(static_cast<char>(capture::kKindIdleCont << 4));
  auto bits = [](__m128i eq) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(eq)));
  };
  const __m128i low = _mm_set1_epi32(static_cast<int>(lowBit));
  BlockKinds<N> k;
  for (int s = 0; s < 4; ++s) {
    __m128i tops[4], lows[4] = {};
    for (int g = 0; g < 4; ++g) {
      const capture::CaptureRecord* q = r + 16 * s + 4 * g;
      const __m128 x = _mm_loadu_ps(reinterpret_cast<const float*>(q));
      const __m128 y = _mm_loadu_ps(reinterpret_cast<const float*>(q + 2));
      // The codes of records 4g .. 4g+3 (each record's first word).
      const __m128i codes = _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0)));
      tops[g] = _mm_srli_epi32(codes, 24);
      if (lowBit) lows[g] = _mm_cmpeq_epi32(_mm_and_si128(codes, low), low);
    }
    if (lowBit)
      k.low |= bits(_mm_packs_epi16(_mm_packs_epi32(lows[0], lows[1]),
                                    _mm_packs_epi32(lows[2], lows[3])))
               << (16 * s);
    const __m128i top = _mm_packus_epi16(_mm_packs_epi32(tops[0], tops[1]),
                                         _mm_packs_epi32(tops[2], tops[3]));
    for (size_t t = 0; t < N; ++t)
      k.pass[t] |= bits(_mm_cmpeq_epi8(_mm_and_si128(top, masks[t]), values[t])) << (16 * s);
    const __m128i kind = _mm_and_si128(top, high);
    k.idleHead |= bits(_mm_cmpeq_epi8(kind, head)) << (16 * s);
    k.idleCont |= bits(_mm_cmpeq_epi8(kind, cont)) << (16 * s);
  }
  return k;
#endif
}

// The idle items of a block whose three records it holds (bits of their
// heads), and the idle records that are not part of one.
inline uint64_t WholeIdleItems(uint64_t heads, uint64_t conts) {
  return heads & (conts >> 1) & (conts >> 2);
}
inline uint64_t LooseIdleRecords(uint64_t heads, uint64_t conts) {
  const uint64_t items = WholeIdleItems(heads, conts);
  return (heads & ~items) | (conts & ~(items << 1 | items << 2));
}

// Bits from..63.
inline uint64_t BitsFrom(int from) { return from >= 64 ? 0 : ~uint64_t{0} << from; }

// Collects the three records of an idle item split over two feeds and yields
// the gap it measured once the last one arrives.
class IdleAssembler {
 public:
  // Takes a record of kind 5 or 6; true with `ns` set when an item is complete.
  bool Push(uint32_t kind, uint32_t hi, int64_t& ns) {
    if (kind == capture::kKindIdleHead) {
      head_ = hi;
      stage_ = 1;
      return false;
    }
    if (stage_ == 1) {
      cont_ = hi;
      stage_ = 2;
      return false;
    }
    if (stage_ != 2) return false;
    stage_ = 0;
    ns = IdleNs(head_ << 16, cont_ << 16, hi << 16);
    return true;
  }
  // A whole item was read in one step: as if its three records came here.
  void Complete() { stage_ = 0; }

 private:
  int stage_ = 0;
  uint32_t head_ = 0;
  uint32_t cont_ = 0;
};

// Impl provides Record(int32_t index, uint32_t code) for every record but
// idle items, Gap(ns) for each idle item, End(), and Skip(ring, i, end): the index of the first
// record from i on that needs Record, having taken in the records before it that change nothing but
// the message's end.
template <class Impl>
class StreamDecoder : public Decoder {
 public:
  explicit StreamDecoder(const DecodeSettings& s) : settings_(s), clean_(!s.startsMidStream) {}

  void Feed(const capture::CaptureInfo& info, int32_t from, int64_t count,
            std::vector<Message>& out) final {
    out_ = &out;
    const capture::CaptureRecord* ring = info.ring.Records();
    Impl& self = static_cast<Impl&>(*this);
    int32_t i = from;
    while (count > 0) {
      const int32_t run =
          static_cast<int32_t>(std::min<int64_t>(count, capture::kCaptureCapacity - i));
      for (const int32_t end = i + run; i < end;) {
        // The plain middle of a message goes through the decoder's fast run.
        if (!settings_.recordByRecord) {
          i = self.Skip(ring, i, end);
          if (i >= end) break;
        }
        const uint32_t code = ring[i].code;
        // An idle item whose continuations are at hand is read in one step.
        if (capture::KindOf(code) == capture::kKindIdleHead && end - i > 2 &&
            capture::KindOf(ring[i + 1].code) == capture::kKindIdleCont &&
            capture::KindOf(ring[i + 2].code) == capture::kKindIdleCont) {
          idle_.Complete();
          self.Gap(IdleNs(code, ring[i + 1].code, ring[i + 2].code));
          i += 3;
          continue;
        }
        const uint32_t kind = capture::KindOf(code);
        int64_t ns = 0;
        if (kind == capture::kKindIdleHead || kind == capture::kKindIdleCont) {
          if (idle_.Push(kind, capture::HiOf(code), ns)) self.Gap(ns);
        } else {
          self.Record(i, code);
        }
        ++i;
      }
      count -= run;
      if (i == capture::kCaptureCapacity) i = 0;
    }
  }

  void Finish(std::vector<Message>& out) final {
    out_ = &out;
    static_cast<Impl&>(*this).End();
  }

  int64_t Emitted() const final { return emitted_; }

 protected:
  int64_t Emit(const Message& m) {
    // Field by field: the decoder has just stored them one at a time, and a
    // single wide load of the whole message would wait for those stores.
    Message& d = out_->emplace_back();
    d.first = m.first;
    d.last = m.last;
    d.partner = m.partner;
    d.address = m.address;
    d.function = m.function;
    d.flags = m.flags;
    return emitted_++;
  }

  // The message being collected, for the decoders that have one at a time.
  void Begin(int32_t index, uint8_t flags) {
    open_ = true;
    msg_ = Message{};
    msg_.first = msg_.last = index;
    msg_.flags = flags;
  }
  int64_t EmitOpen() {
    open_ = false;
    return Emit(msg_);
  }
  // The capture ends while a message is open.
  void EmitCut() {
    if (!open_) return;
    msg_.flags |= kFlagCutAtEnd;
    EmitOpen();
  }

  bool open_ = false;
  Message msg_;
  DecodeSettings settings_;
  // A delimiter has been seen since the capture's start, so a message that
  // opens now begins whole; false at first when the ring overwrote the start.
  bool clean_;
  IdleAssembler idle_;

 private:
  std::vector<Message>* out_ = nullptr;
  int64_t emitted_ = 0;
};

inline uint8_t DirectionFlags(uint32_t dir) { return static_cast<uint8_t>(dir & 3u); }

std::unique_ptr<Decoder> MakeModbusDecoder(const DecodeSettings& s);
std::unique_ptr<Decoder> MakeI2cDecoder(const DecodeSettings& s);
std::unique_ptr<Decoder> MakeSpiDecoder(const DecodeSettings& s);
std::unique_ptr<Decoder> MakeAsyncDecoder(const DecodeSettings& s);

}  // namespace lmr::decode
