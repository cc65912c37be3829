// Texts cross the ODBC interface as UTF-16 (the wide calls of unixODBC, whose
// SQLWCHAR is 16 bits); the library holds them as UTF-8.
#pragma once

#include <sql.h>

#include <string>

#include "platform/Utf16.h"

namespace tirvane::odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must be built with a 16-bit SQLWCHAR");

using tirvane::toUtf16;
using tirvane::toUtf8;

// The text as the pointer the wide ODBC calls take (valid while text lives).
inline SQLWCHAR* sqlText(std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

}  // namespace tirvane::odbc
