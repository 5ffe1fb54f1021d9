// Replies from the instrument as the link assembles and reads them: pulled
// from the receive ring in both dialects in arbitrary pieces, classified,
// checksum-tested, and read as settings blocks of both variants.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/Framing.h"
#include "link/SettingsImage.h"

using namespace lmr::link;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool framed = data[0] & 1;
  const uint32_t piece = 1 + data[1] % 64;
  data += 2;
  size -= 2;

  static RxRing ring;
  static std::vector<uint8_t> buffer(kReplyBufferSize);
  ring.Reset();
  FrameHeader header;
  uint32_t position = 0;
  for (size_t at = 0; at < size; at += piece) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(piece, size - at));
    ring.Push(data + at, n);
    for (int r = -1; r != kPullRingEmpty && r != kPullBufferFull;) {
      uint32_t moved = 0;
      r = framed ? PullFramedReply(ring, buffer.data(), position, moved, header)
                 : PullTextReply(ring, buffer.data(), position, moved);
      position += moved;
      if (r == kPullFrameComplete) {
        ClassifyFrame(buffer.data());
        VerifyFrameChecksum(buffer.data(), std::min(header.expectedLength, position));
      } else if (EndsWithTerminator(buffer.data(), position)) {
        ClassifyTerminated(buffer.data(), position, framed ? Dialect::Framed : Dialect::Text);
        VerifyTextChecksum(buffer.data(), position);
      }
      if (r == kPullStopped && ring.Empty()) break;
    }
  }

  // The same bytes as the data of every settings block.
  static lmr::settings::MeasurementSettings settings;
  const auto variant = framed ? ImageVariant::Framed : ImageVariant::Text;
  for (uint32_t address : ImageReadOrder(variant))
    ApplyImageBlock(variant, address, std::span<const uint8_t>(data, size), settings);
  return 0;
}
