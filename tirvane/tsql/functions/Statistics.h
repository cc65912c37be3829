// The statistical aggregates of T-SQL (STDEV, STDEVP, VAR, VARP) as SQLite
// aggregate and window functions tsql_stdev, tsql_stdevp, tsql_var and
// tsql_varp: float results, NULLs skipped, NULL where the server gives none.
#pragma once

#include <sqlite3.h>

namespace tirvane::tsql {

int registerStatistics(sqlite3* db);

}  // namespace tirvane::tsql
