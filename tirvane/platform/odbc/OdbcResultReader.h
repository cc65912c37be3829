// Reads every result set of an executed ODBC statement into memory: columns
// with their data-type codes and the table column they come from, every row
// (long values fetched in chunks), and for a statement without columns its
// affected-row count.
#pragma once

#include <sql.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/odbc/OdbcColumnType.h"
#include "tirvane/Recordset.h"

namespace tirvane::odbc {

// Called with the handle of a call that failed; must raise.
using OdbcFailure = std::function<void(SQLSMALLINT handleType, SQLHANDLE handle, const std::string& what)>;

class OdbcResultReader {
 public:
  OdbcResultReader(SQLHSTMT statement, OdbcFailure fail) : stmt_(statement), fail_(std::move(fail)) {}

  // The results from the current one to the last (SQLMoreResults).
  std::vector<ResultData> readAll();
  // The current result only.
  ResultData readOne();

 private:
  void check(SQLRETURN rc, const char* what);
  Variant readValue(SQLUSMALLINT column, FetchAs kind);
  // A text attribute of a result column (base table, base column), empty when unknown.
  std::string textAttribute(SQLUSMALLINT column, SQLUSMALLINT attribute);
  // Text or bytes of any length, chunk by chunk, appended to bytes; false for Null.
  bool readLong(SQLUSMALLINT column, SQLSMALLINT cType, std::string& bytes);

  SQLHSTMT stmt_;
  OdbcFailure fail_;
};

}  // namespace tirvane::odbc
