// cp932 conversion through iconv.
#include "platform/Cp932.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace lmr::platform {
namespace {

// Converts with iconv; `bad` replaces an input sequence the target cannot hold
// (advancing the input by `skip` bytes, or one byte for invalid input).
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view bad,
                    bool utf8Input) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert cp932");
  std::string out;
  out.reserve(in.size() * 2 + 8);
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char buf[1024];
  while (inLeft > 0) {
    char* outPtr = buf;
    size_t outLeft = sizeof buf;
    size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buf, static_cast<size_t>(outPtr - buf));
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: replace one input character and go on.
    out.append(bad);
    size_t skip = 1;
    if (utf8Input) {
      auto c = static_cast<unsigned char>(*inPtr);
      skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    } else {
      auto c = static_cast<unsigned char>(*inPtr);
      bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
      skip = lead && inLeft >= 2 ? 2 : 1;
    }
    if (skip > inLeft) skip = inLeft;
    inPtr += skip;
    inLeft -= skip;
  }
  char* outPtr = buf;
  size_t outLeft = sizeof buf;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buf, static_cast<size_t>(outPtr - buf));
  iconv_close(cd);
  return out;
}

}  // namespace

std::string ToCp932(std::string_view utf8) { return Convert("CP932", "UTF-8", utf8, "?", true); }

std::string FromCp932(std::string_view cp932) {
  return Convert("UTF-8", "CP932", cp932, "\xEF\xBF\xBD", false);
}

}  // namespace lmr::platform
