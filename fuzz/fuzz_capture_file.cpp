// Capture files from anywhere: any bytes must load without a crash, leave the
// store's control fields consistent, never report more records than the bytes
// could hold, and whatever was loaded must save as the current version and read
// back unchanged.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "capture/CaptureFile.h"

using namespace lmr;
using capture::CaptureInfo;

namespace {

std::vector<uint32_t> StoreWords(const CaptureInfo& info) {
  std::vector<uint32_t> out;
  if (info.last < 0) return out;
  for (int32_t i = info.first;; i = capture::NextIndex(i)) {
    out.push_back(info.ring[i].code);
    if (i == info.last) break;
  }
  return out;
}

void CheckInvariants(const CaptureInfo& info) {
  if (info.last < -1 || info.last >= capture::kCaptureCapacity) std::abort();
  if (info.last == -1 && (info.first != 0 || info.wrapped)) std::abort();
  if (!info.wrapped && info.first != 0) std::abort();
  if (info.wrapped && info.first != capture::NextIndex(info.last)) std::abort();
}

// The current version of what is in `info`, built in memory as the writer would.
std::vector<uint8_t> Encode(const CaptureInfo& info, const std::vector<uint32_t>& words) {
  auto bytes = capture::EncodeCaptureFilePrefix(info, static_cast<uint32_t>(words.size()));
  for (uint32_t w : words) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(w >> (8 * k)));
  }
  std::string end = capture::kCaptureEndMarker;
  bytes.push_back(static_cast<uint8_t>(end.size()));
  bytes.insert(bytes.end(), end.begin(), end.end());
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* info = new CaptureInfo();
  static auto* back = new CaptureInfo();
  platform::DiscardingPrompter prompter;
  auto r =
      capture::ReadCaptureBytes(std::span<const uint8_t>(data, size), "fuzz.VKD", *info, prompter);
  CheckInvariants(*info);
  if (r.recordsRead > size / 4) std::abort();
  const auto words = StoreWords(*info);
  if (words.size() > r.recordsRead) std::abort();
  if (r.status != capture::CaptureReadStatus::kOk &&
      r.status != capture::CaptureReadStatus::kTruncated) {
    return 0;
  }

  auto bytes = Encode(*info, words);
  auto again = capture::ReadCaptureBytes(bytes, "again.VKD", *back, prompter);
  if (again.status != capture::CaptureReadStatus::kOk) std::abort();
  if (StoreWords(*back) != words) std::abort();
  if (!(back->settings == info->settings)) std::abort();
  if (!(back->device == info->device) || back->captureFlags != info->captureFlags) std::abort();
  if ((info->captureFlags & 1) && !(back->logic == info->logic)) std::abort();
  return 0;
}
