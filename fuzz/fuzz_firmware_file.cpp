// Firmware update files (.vky) the user picks: the version bytes and every
// record up to the end or the first broken one, as the update reads them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "link/FirmwareFile.h"

using namespace lmr::link;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  VkyVersion(file);
  VkyCursor cursor(file);
  std::string line;
  bool firstSection = true;
  while (cursor.Next(line) == VkyCursor::Result::Line) {
    if (firstSection && VkyCursor::IsSectionEnd(line)) firstSection = false;
    if (line.size() < static_cast<size_t>(kVkyMinLineLength) || cursor.position() > size)
      __builtin_trap();
  }
  return 0;
}
