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
      case capture::kKindLineChange: {
        const uint32_t before = HiOf(code) & kSelectBit, after = LoOf(code) & kSelectBit;
        if ((select_ >= 0 && before != static_cast<uint32_t>(select_)) || before != after)
          Boundary();
        select_ = static_cast<int32_t>(after);
        break;
      }
      default:
        break;
    }
  }

  void Gap(int64_t) { Boundary(); }

  // SD data without a row break inside an open transfer only extends it.
  int32_t Skip(const capture::CaptureRecord* r, int32_t i, int32_t end) {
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
