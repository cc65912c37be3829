// The table from ODBC SQL types to data-type codes and fetch types.
#include "platform/odbc/OdbcColumnType.h"

#include <sqlext.h>
#include <sqlucode.h>

#include "tirvane/DataTypes.h"

namespace tirvane::odbc {

namespace {
// SQL Server types that FreeTDS reports with driver-specific codes.
constexpr SQLSMALLINT kSsTime2 = -154;
constexpr SQLSMALLINT kSsXml = -152;
}  // namespace

ColumnType columnTypeFor(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_SMALLINT: return {adSmallInt, FetchAs::Int16};
    case SQL_TINYINT: return {adUnsignedTinyInt, FetchAs::Int16};
    case SQL_INTEGER: return {adInteger, FetchAs::Int32};
    case SQL_BIGINT: return {adBigInt, FetchAs::Int64};
    case SQL_DOUBLE:
    case SQL_FLOAT: return {adDouble, FetchAs::Double};
    case SQL_REAL: return {adSingle, FetchAs::Double};
    case SQL_NUMERIC:
    case SQL_DECIMAL: return {adNumeric, FetchAs::Decimal};
    case SQL_TYPE_DATE:
    case SQL_DATE: return {adDBTimeStamp, FetchAs::Date};
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case kSsTime2: return {adDBTimeStamp, FetchAs::Time};
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return {adDBTimeStamp, FetchAs::Timestamp};
    case SQL_BIT: return {adBoolean, FetchAs::Boolean};
    case SQL_CHAR: return {adChar, FetchAs::Text};
    case SQL_VARCHAR: return {adVarChar, FetchAs::Text};
    case SQL_LONGVARCHAR: return {adLongVarChar, FetchAs::Text};
    case SQL_WCHAR: return {adWChar, FetchAs::Text};
    case SQL_WVARCHAR: return {adVarWChar, FetchAs::Text};
    case SQL_WLONGVARCHAR:
    case kSsXml: return {adLongVarWChar, FetchAs::Text};
    case SQL_BINARY: return {adBinary, FetchAs::Binary};
    case SQL_VARBINARY: return {adVarBinary, FetchAs::Binary};
    case SQL_LONGVARBINARY: return {adLongVarBinary, FetchAs::Binary};
    case SQL_GUID: return {adGUID, FetchAs::Text};
    default: return {adVarWChar, FetchAs::Text};
  }
}

}  // namespace tirvane::odbc
