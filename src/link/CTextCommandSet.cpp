// The QM-10A dialect: replies are text ending in the terminator, settings
// pages travel as hexadecimal text with a two-digit checksum.
#include "link/CAnalyzerLink.h"

namespace lmr::link {

ReplyCode CTextCommandSet::PollReply() {
  if (!link_.IsOpen()) return kReplyUnusable;
  uint32_t moved = 0;
  const int r = PullTextReply(link_.Ring(), link_.Frame(), link_.framePosition, moved);
  link_.framePosition += moved;
  ReplyCode code = kReplyPending;
  if (r == kPullBufferFull)
    code = kReplyUnusable;
  else if (EndsWithTerminator(link_.Frame(), link_.framePosition))
    code = ClassifyTerminated(link_.Frame(), link_.framePosition, Dialect::Text);
  return FinishPoll(code);
}

std::vector<uint32_t> CTextCommandSet::ReadPages() const {
  return ImageReadOrder(ImageVariant::Text);
}
std::vector<uint32_t> CTextCommandSet::WritePages() const {
  return ImageWriteOrder(ImageVariant::Text);
}
std::string CTextCommandSet::PageAddress(uint32_t address) const {
  return ImageAddressText(ImageVariant::Text, address);
}

// "SRE", four hexadecimal digits of the page's byte count, the page as
// hexadecimal text, the checksum and the terminator.
bool CTextCommandSet::TakeSettingsPage(const uint8_t* reply, uint32_t length, uint32_t address,
                                       settings::MeasurementSettings& settings) {
  if (length < 13 || !VerifyTextChecksum(reply, length)) return false;
  const char* text = reinterpret_cast<const char*>(reply);
  const uint32_t count = uint32_t{ParseHexByte(text + 3)} << 8 | ParseHexByte(text + 5);
  if (7 + 2 * count + 6 > length) return false;
  std::vector<uint8_t> data(count);
  for (uint32_t i = 0; i < count; ++i) data[i] = ParseHexByte(text + 7 + 2 * i);
  return ApplyImageBlock(ImageVariant::Text, address, data, settings);
}

}  // namespace lmr::link
