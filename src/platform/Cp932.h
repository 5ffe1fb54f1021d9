// Conversion between the program's UTF-8 texts and the cp932 (Shift-JIS) bytes
// that files, exports and the instrument use.
#pragma once

#include <string>
#include <string_view>

namespace lmr::platform {

// UTF-8 to cp932. Characters cp932 cannot hold become '?'.
std::string ToCp932(std::string_view utf8);
// cp932 to UTF-8. Invalid bytes become U+FFFD.
std::string FromCp932(std::string_view cp932);

}  // namespace lmr::platform
