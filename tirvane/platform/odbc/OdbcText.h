// Texts cross the ODBC interface as UTF-16 (the wide calls of unixODBC, whose
// SQLWCHAR is 16 bits); the library holds them as UTF-8. Malformed input in
// either direction becomes U+FFFD instead of failing.
#pragma once

#include <sql.h>

#include <string>
#include <string_view>

namespace tirvane::odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must be built with a 16-bit SQLWCHAR");

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

// The text as the pointer the wide ODBC calls take (valid while text lives).
inline SQLWCHAR* sqlText(std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

}  // namespace tirvane::odbc
