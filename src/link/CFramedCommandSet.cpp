// The dialect of the QM-12A, QM-22A and QM-32A: bulk replies are
// length-prefixed binary frames guarded by a 16-bit checksum.
#include "link/CAnalyzerLink.h"

namespace lmr::link {
namespace {

// "BE", the total length, 4096 samples of two little-endian words, checksum.
constexpr uint32_t kLogicFrameSize = 6 + capture::kLogicSampleCount * 8 + 2;
// "SRE", the total length, the page address, the page, checksum.
constexpr uint32_t kSettingsFrameOverhead = 3 + 4 + 4 + 2;

uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

}  // namespace

ReplyCode CFramedCommandSet::PollReply() {
  if (!link_.IsOpen()) return kReplyUnusable;
  uint32_t moved = 0;
  const int r = PullFramedReply(link_.Ring(), link_.Frame(), link_.framePosition, moved, header);
  link_.framePosition += moved;
  ReplyCode code = kReplyPending;
  if (r == kPullFrameComplete)
    code = ClassifyFrame(link_.Frame());
  else if (r == kPullBufferFull)
    code = kReplyUnusable;
  else if (!header.lengthKnown && EndsWithTerminator(link_.Frame(), link_.framePosition))
    code = ClassifyTerminated(link_.Frame(), link_.framePosition, Dialect::Framed);
  return FinishPoll(code);
}

std::vector<uint32_t> CFramedCommandSet::ReadPages() const {
  return ImageReadOrder(ImageVariant::Framed);
}
std::vector<uint32_t> CFramedCommandSet::WritePages() const {
  return ImageWriteOrder(ImageVariant::Framed);
}
std::string CFramedCommandSet::PageAddress(uint32_t address) const {
  return ImageAddressText(ImageVariant::Framed, address);
}

bool CFramedCommandSet::TakeSettingsPage(const uint8_t* reply, uint32_t /*length*/,
                                         uint32_t address,
                                         settings::MeasurementSettings& settings) {
  const uint32_t n = header.expectedLength;
  if (n < kSettingsFrameOverhead || n > link_.framePosition) return false;
  if (!VerifyFrameChecksum(reply, n)) return false;
  // A page for another address would land in the wrong fields.
  if (ReadBe32(reply + 7) != address) return false;
  return ApplyImageBlock(ImageVariant::Framed, address,
                         std::span<const uint8_t>(reply + 11, n - kSettingsFrameOverhead),
                         settings);
}

bool CFramedCommandSet::ReadLogicSamples(Owner owner, capture::CLogiAna& table) {
  platform::BusyScope busy(link_.Prompter());
  Request r;
  r.bytes = PlainCommand("BE");
  r.expected = kReplyBe;
  r.alsoAccepted = kReplyBf;
  r.pump = true;
  r.accept = [&](const uint8_t* reply, uint32_t, ReplyCode code) {
    // "BF": the instrument holds no samples.
    if (code == kReplyBf) return true;
    const uint32_t n = header.expectedLength;
    if (n < kLogicFrameSize || n > link_.framePosition || !VerifyFrameChecksum(reply, n))
      return false;
    for (int i = 0; i < capture::kLogicSampleCount; ++i) {
      const uint8_t* p = reply + 6 + 8 * i;
      table.samples[static_cast<size_t>(i)] = {ReadLe32(p), ReadLe32(p + 4)};
    }
    return true;
  };
  if (!(EnsureOpen(owner) && Exchange(r))) {
    ReportFailure();
    return false;
  }
  return true;
}

}  // namespace lmr::link
