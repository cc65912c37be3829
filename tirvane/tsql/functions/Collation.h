// The engine's default collation, modelled on SQL Server's
// Latin1_General_CI_AS: case-insensitive across Unicode, accent-sensitive,
// trailing blanks ignored; an ICU root collator at secondary strength with an
// ASCII fast path that always agrees with it. Registered as "TSQL_CI".
#pragma once

#include <sqlite3.h>

#include <string_view>

namespace tirvane::tsql {

inline constexpr const char* kCollationName = "TSQL_CI";

// <0, 0 or >0 as a sorts before, equal to, or after b.
int compareText(std::string_view a, std::string_view b);
// The simple Unicode case folding of one character (keeps positions aligned).
char32_t foldCase(char32_t c);

int registerCollation(sqlite3* db);

}  // namespace tirvane::tsql
