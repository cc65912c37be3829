// How a column of an ODBC result is reported and read: the classic data-type
// code a field shows, and the C type its values are fetched as.
#pragma once

#include <sql.h>

#include <cstdint>

namespace tirvane::odbc {

enum class FetchAs { Int16, Int32, Int64, Double, Decimal, Date, Time, Timestamp, Boolean, Text, Binary };

struct ColumnType {
  int32_t code;  // classic data-type code
  FetchAs fetch;
};

// Integers 2/3/20 (tinyint 17), double 5, real 4, numeric and decimal (money
// on SQL Server) 131, date, time and timestamp 135, bit 11, char 129,
// varchar 200, long varchar 201, wchar 130, wvarchar 202, long wvarchar 203,
// binary 128/204/205, GUID 72; anything else is read as text (202).
ColumnType columnTypeFor(SQLSMALLINT sqlType);

}  // namespace tirvane::odbc
