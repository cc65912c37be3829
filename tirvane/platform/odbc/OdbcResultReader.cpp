// SQLDescribeColW and SQLGetData per value, column by column in order.
#include "platform/odbc/OdbcResultReader.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/odbc/OdbcColumnType.h"
#include "platform/odbc/OdbcText.h"
#include "tirvane/Error.h"

namespace tirvane::odbc {

namespace {

constexpr size_t kChunkBytes = 8192;

Variant dateValue(int year, int month, int day, int hour, int minute, double second) {
  if (auto d = vartext::makeDate(year, month, day, hour, minute, second)) return Variant(*d);
  return Variant::null();  // a date the serial form cannot hold (the server's "infinity")
}

// Decimal text as a double; a value beyond the double range stays text.
Variant decimalValue(const std::string& text) {
  double v = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (begin != end && *begin == '+') ++begin;
  const auto r = std::from_chars(begin, end, v);
  if (r.ec == std::errc() && r.ptr == end && std::isfinite(v)) return Variant(v);
  return Variant(text);
}

}  // namespace

void OdbcResultReader::check(SQLRETURN rc, const char* what) {
  if (SQL_SUCCEEDED(rc)) return;
  fail_(SQL_HANDLE_STMT, stmt_, what);
  raiseError(errnum::kUnspecified, what);
}

std::vector<ResultData> OdbcResultReader::readAll() {
  std::vector<ResultData> results;
  for (;;) {
    results.push_back(readOne());
    const SQLRETURN rc = SQLMoreResults(stmt_);
    if (rc == SQL_NO_DATA) break;
    check(rc, "Reading the next result set failed.");
  }
  return results;
}

ResultData OdbcResultReader::readOne() {
  ResultData data;
  SQLSMALLINT columns = 0;
  check(SQLNumResultCols(stmt_, &columns), "Reading the result's columns failed.");
  if (columns <= 0) {
    SQLLEN count = -1;
    if (!SQL_SUCCEEDED(SQLRowCount(stmt_, &count))) count = -1;
    data.recordsAffected = count;
    return data;
  }

  std::vector<FetchAs> fetchAs;
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
    std::u16string name(256, u'\0');
    SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN rc = SQLDescribeColW(stmt_, c, sqlText(name), static_cast<SQLSMALLINT>(name.size()), &nameLength,
                                   &sqlType, &size, &digits, &nullable);
    if (SQL_SUCCEEDED(rc) && nameLength >= static_cast<SQLSMALLINT>(name.size())) {
      name.assign(static_cast<size_t>(nameLength) + 1, u'\0');
      rc = SQLDescribeColW(stmt_, c, sqlText(name), static_cast<SQLSMALLINT>(name.size()), &nameLength, &sqlType,
                           &size, &digits, &nullable);
    }
    check(rc, "Describing a result column failed.");
    name.resize(std::min(static_cast<size_t>(std::max<SQLSMALLINT>(nameLength, 0)), name.size() - 1));
    const ColumnType type = columnTypeFor(sqlType);
    FieldInfo field;
    field.name = toUtf8(name);
    field.type = type.code;
    field.definedSize = static_cast<int64_t>(size);
    field.baseTable = textAttribute(c, SQL_DESC_BASE_TABLE_NAME);
    if (!field.baseTable.empty()) field.baseColumn = textAttribute(c, SQL_DESC_BASE_COLUMN_NAME);
    data.fields.push_back(std::move(field));
    fetchAs.push_back(type.fetch);
  }

  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA) break;
    check(rc, "Fetching a row failed.");
    std::vector<Variant> row;
    row.reserve(fetchAs.size());
    for (size_t c = 0; c < fetchAs.size(); ++c) row.push_back(readValue(static_cast<SQLUSMALLINT>(c + 1), fetchAs[c]));
    data.rows.push_back(std::move(row));
  }
  return data;
}

std::string OdbcResultReader::textAttribute(SQLUSMALLINT column, SQLUSMALLINT attribute) {
  std::u16string value(256, u'\0');
  SQLSMALLINT length = 0;
  const SQLSMALLINT bytes = static_cast<SQLSMALLINT>(value.size() * sizeof(char16_t));
  // Drivers that do not know the attribute leave it empty: the column is then not writable.
  if (!SQL_SUCCEEDED(SQLColAttributeW(stmt_, column, attribute, value.data(), bytes, &length, nullptr))) return {};
  value.resize(std::min(value.size() - 1, static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)) / sizeof(char16_t)));
  if (const size_t nul = value.find(u'\0'); nul != std::u16string::npos) value.resize(nul);
  return toUtf8(value);
}

bool OdbcResultReader::readLong(SQLUSMALLINT column, SQLSMALLINT cType, std::string& bytes) {
  const size_t terminator = cType == SQL_C_WCHAR ? sizeof(SQLWCHAR) : cType == SQL_C_CHAR ? 1 : 0;
  char chunk[kChunkBytes];
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt_, column, cType, chunk, sizeof chunk, &indicator);
    if (rc == SQL_NO_DATA) break;
    check(rc, "Reading a value failed.");
    if (indicator == SQL_NULL_DATA) return false;
    const size_t room = sizeof chunk - terminator;
    const bool truncated = indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) > room;
    bytes.append(chunk, truncated ? room : static_cast<size_t>(indicator));
    if (!truncated) break;
  }
  return true;
}

Variant OdbcResultReader::readValue(SQLUSMALLINT column, FetchAs kind) {
  SQLLEN indicator = 0;
  auto get = [&](SQLSMALLINT cType, void* target, SQLLEN length) {
    check(SQLGetData(stmt_, column, cType, target, length, &indicator), "Reading a value failed.");
    return indicator != SQL_NULL_DATA;
  };
  switch (kind) {
    case FetchAs::Int16: {
      SQLSMALLINT v = 0;
      return get(SQL_C_SSHORT, &v, sizeof v) ? Variant(static_cast<int16_t>(v)) : Variant::null();
    }
    case FetchAs::Int32: {
      SQLINTEGER v = 0;
      return get(SQL_C_SLONG, &v, sizeof v) ? Variant(static_cast<int32_t>(v)) : Variant::null();
    }
    case FetchAs::Int64: {
      SQLBIGINT v = 0;
      return get(SQL_C_SBIGINT, &v, sizeof v) ? Variant(static_cast<int64_t>(v)) : Variant::null();
    }
    case FetchAs::Double: {
      double v = 0;
      return get(SQL_C_DOUBLE, &v, sizeof v) ? Variant(v) : Variant::null();
    }
    case FetchAs::Boolean: {
      unsigned char v = 0;
      return get(SQL_C_BIT, &v, sizeof v) ? Variant(v != 0) : Variant::null();
    }
    case FetchAs::Date: {
      SQL_DATE_STRUCT v{};
      if (!get(SQL_C_TYPE_DATE, &v, sizeof v)) return Variant::null();
      return dateValue(v.year, v.month, v.day, 0, 0, 0);
    }
    case FetchAs::Time: {
      SQL_TIME_STRUCT v{};
      if (!get(SQL_C_TYPE_TIME, &v, sizeof v)) return Variant::null();
      return dateValue(1899, 12, 30, v.hour, v.minute, v.second);
    }
    case FetchAs::Timestamp: {
      SQL_TIMESTAMP_STRUCT v{};
      if (!get(SQL_C_TYPE_TIMESTAMP, &v, sizeof v)) return Variant::null();
      return dateValue(v.year, v.month, v.day, v.hour, v.minute, v.second + v.fraction / 1e9);
    }
    case FetchAs::Decimal: {
      std::string text;
      if (!readLong(column, SQL_C_CHAR, text)) return Variant::null();
      return decimalValue(text);
    }
    case FetchAs::Binary: {
      std::string bytes;
      if (!readLong(column, SQL_C_BINARY, bytes)) return Variant::null();
      return Variant(std::move(bytes));
    }
    case FetchAs::Text: {
      std::string bytes;
      if (!readLong(column, SQL_C_WCHAR, bytes)) return Variant::null();
      std::u16string wide(bytes.size() / sizeof(char16_t), u'\0');
      std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(char16_t));
      return Variant(toUtf8(wide));
    }
  }
  return Variant::null();
}

}  // namespace tirvane::odbc
