// SPI transfers: each run of byte pairs between idle gaps, row breaks and
// changes of the slave-select line.
#include "decode/StreamDecoder.h"

namespace lmr::decode {
namespace {

using capture::HiOf;
using capture::KindOf;
using capture::LoOf;

// SS is the line in the RS slot of SPI captures; line-change records carry
// it in the slot layout, bit 2 of each half.
constexpr uint32_t kSelectBit = 1u << settings::kSlotRs;

class SpiDecoder final : public StreamDecoder<SpiDecoder> {
 public:
  explicit SpiDecoder(const DecodeSettings& s) : StreamDecoder(s) {}

  void Record(int32_t index, uint32_t code) {
    const uint32_t kind = KindOf(code);
    switch (kind) {
      case capture::kKindSdData:
      case capture::kKindSdError:
        if (open_ && (HiOf(code) & 0x100u)) Close();
        if (!open_) Open(index);
        msg_.last = index;
        if (kind == capture::kKindSdError) msg_.flags |= kFlagErrorInside;
        break;
      case capture::kKindLineChange:
        LineChange(code);
        break;
      default:
        break;
    }
  }

  void Gap(int64_t) { Boundary(); }

  // Blocks of 64 records without line errors or loose idle records: a gap,
  // a row break or a change of the select line ends the open transfer and
  // the SD data after it begins the next; the rest of a run only extends it,
  // and other records change nothing. The first line error or loose idle
  // record ends the block's walk. Then SD data without a row break inside an
  // open transfer only extends it.
  int32_t Skip(const capture::CaptureRecord* r, int32_t i, int32_t end) {
    constexpr std::array<TopTest, 4> kTests{{
        {0xF1, capture::kKindSdData << 4},            // SD data
        {0xF1, (capture::kKindSdData << 4) | 1u},     // SD data with a row break
        {0xF0, capture::kKindLineChange << 4},        // line change
        {0xF0, capture::kKindSdError << 4},           // SD line error
    }};
    while (end - i >= 64) {
      const BlockKinds<4> k = ClassifyBlock(r + i, kTests);
      const uint64_t data = k.pass[0], breaks = k.pass[1], lines = k.pass[2];
      const uint64_t items = WholeIdleItems(k.idleHead, k.idleCont);
      const uint64_t other = k.pass[3] | LooseIdleRecords(k.idleHead, k.idleCont);
      const int limit = other ? __builtin_ctzll(other) : 64;
      const uint64_t within = ~BitsFrom(limit);
      uint64_t events = (items | breaks | lines) & within;
      int pos = 0;
      while (events) {
        const int e = __builtin_ctzll(events);
        Extend(i, data & BitsFrom(pos) & ~BitsFrom(e));
        if (items >> e & 1u) {
          idle_.Complete();
          Boundary();
        } else if (breaks >> e & 1u) {
          if (open_) Close();
          Open(i + e);
        } else {
          LineChange(r[i + e].code);
        }
        pos = e + 1;
        events &= events - 1;
      }
      Extend(i, data & BitsFrom(pos) & within);
      i += limit;
      if (limit < 64) return i;
    }
    if (!open_) return i;
    const int32_t from = i;
    while (i < end && (r[i].code >> 24) == (capture::kKindSdData << 4)) ++i;
    if (i != from) msg_.last = i - 1;
    return i;
  }

  // The capture may have ended in the middle of a transfer: nothing tells.
  void End() { EmitCut(); }

 private:
  void Boundary() {
    if (open_) Close();
    clean_ = true;
  }

  // A change of the select line, or one that the line record says happened
  // unseen, ends the transfer.
  void LineChange(uint32_t code) {
    const uint32_t before = HiOf(code) & kSelectBit, after = LoOf(code) & kSelectBit;
    if ((select_ >= 0 && before != static_cast<uint32_t>(select_)) || before != after) Boundary();
    select_ = static_cast<int32_t>(after);
  }

  // The plain SD data `run` (bits of the block from `at`) extends the open
  // transfer or begins one.
  void Extend(int32_t at, uint64_t run) {
    if (!run) return;
    if (!open_) Open(at + __builtin_ctzll(run));
    msg_.last = at + 63 - __builtin_clzll(run);
  }

  void Open(int32_t index) {
    Begin(index, static_cast<uint8_t>(kDirBoth | (clean_ ? 0 : kFlagCutAtStart)));
  }

  void Close() {
    clean_ = true;
    EmitOpen();
  }

  int32_t select_ = -1;
};

}  // namespace

std::unique_ptr<Decoder> MakeSpiDecoder(const DecodeSettings& s) {
  return std::make_unique<SpiDecoder>(s);
}

}  // namespace lmr::decode
