// SQLite functions the compiler's own code calls (not T-SQL built-ins):
// the length check of a value stored into a text column, and OBJECT_ID.
#pragma once

#include <sqlite3.h>

namespace tirvane::tsql {

// tsql_checklen(value, length, table, column), tsql_object_id(name [, type])
// and tsql_maxrecursion(level, limit).
int registerEngineFunctions(sqlite3* db);

}  // namespace tirvane::tsql
