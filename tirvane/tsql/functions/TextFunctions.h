// The T-SQL string functions as SQLite functions (tsql_len, tsql_substring,
// tsql_replace, tsql_charindex, tsql_str, tsql_concat, ...). Positions and
// lengths count Unicode characters; searches follow the default collation.
#pragma once

#include <sqlite3.h>

#include <string_view>

namespace tirvane::tsql {

int registerTextFunctions(sqlite3* db);

// Where needle first occurs in hay at or after byte `from`, compared without
// regard to case; npos when absent. *end receives the byte after the match.
size_t findNoCase(std::string_view hay, std::string_view needle, size_t from, size_t* end);

}  // namespace tirvane::tsql
