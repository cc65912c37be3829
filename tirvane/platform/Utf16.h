// Texts between UTF-8, which the library holds, and UTF-16, which the ODBC
// wide calls and files saved by Windows editors use. Malformed input in
// either direction becomes U+FFFD instead of failing.
#pragma once

#include <string>
#include <string_view>

namespace tirvane {

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);
// UTF-16 little-endian bytes; an odd last byte is dropped.
std::string utf16LeToUtf8(std::string_view bytes);

}  // namespace tirvane
