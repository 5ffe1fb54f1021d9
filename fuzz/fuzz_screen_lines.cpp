// The instrument's screen as "CP" pixel lines, one per line feed, gathered
// into the picture until it is full.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "link/ScreenPicture.h"

using namespace lmr::link;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScreenPicture picture;
  picture.count = 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    AppendPixelLine(text.substr(at, end - at), picture);
    if (picture.count > kScreenBufferValues) __builtin_trap();
    if (picture.Complete()) picture.count = 0;
    at = end;
  }
  return 0;
}
