// The T-SQL date functions as SQLite functions: GETDATE, DATEADD, DATEDIFF,
// DATEPART, DATENAME, YEAR/MONTH/DAY, EOMONTH, DATEFROMPARTS, ISDATE and the
// implicit conversion of text to datetime (tsql_todatetime).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>

#include "tsql/functions/DateTime.h"

namespace tirvane::tsql {

int registerDateFunctions(sqlite3* db);

// DATEADD on a value; nullopt when the result leaves years 1..9999.
std::optional<DateTime> dateAdd(DatePart part, int64_t n, DateTime d);
// DATEDIFF_BIG: part boundaries crossed from a to b; nullopt on overflow.
std::optional<int64_t> dateDiff(DatePart part, DateTime a, DateTime b);
// DATEPART (DATEFIRST 7, us_english).
int64_t datePart(DatePart part, DateTime d);

}  // namespace tirvane::tsql
