// The T-SQL mathematical functions and the arithmetic operators whose types
// are only known at run time (tsql_add, tsql_sub, tsql_div, tsql_mod), with
// SQL Server's integer semantics, rounding and errors; ISNUMERIC and NEWID.
#pragma once

#include <sqlite3.h>

namespace tirvane::tsql {

int registerNumberFunctions(sqlite3* db);

}  // namespace tirvane::tsql
