// The entry point of the T-SQL function library: registers every tsql_*
// SQLite function and the TSQL_CI collation on a connection. The compiler
// turns T-SQL expressions into SQLite SQL calling these.
#pragma once

#include <sqlite3.h>

#include "tsql/functions/Collation.h"
#include "tsql/functions/DateTime.h"

namespace tirvane::tsql {

// Registers all functions and the collation; an SQLite result code. Call
// once per connection.
int registerFunctions(sqlite3* db);

}  // namespace tirvane::tsql
