// SQL Server's LIKE patterns (% _ [abc] [a-c] [^a] and ESCAPE) matched under
// the default collation, and PATINDEX; the SQLite functions tsql_like and
// tsql_patindex.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string_view>

namespace tirvane::tsql {

// Whether the whole value matches; escape 0 for none. Trailing blanks of the
// value count; an unterminated '[' matches nothing.
bool likeMatch(std::string_view value, std::string_view pattern, char32_t escape = 0);
// 1-based character position where the pattern first matches, 0 for none.
int64_t patternIndex(std::string_view pattern, std::string_view value);

int registerLikeFunctions(sqlite3* db);

}  // namespace tirvane::tsql
