// Variants bound as positional input parameters of one statement. The object
// owns the value buffers, so it must live until the statement's results have
// been read.
#pragma once

#include <sql.h>

#include <memory>
#include <string>
#include <vector>

#include "tirvane/Variant.h"

namespace tirvane::odbc {

class OdbcParameters {
 public:
  // Null, Empty and Missing as NULL; Boolean as bit; integers as smallint,
  // integer or bigint; Double; Currency as decimal(19,4); Date as date when it
  // has no time of day, otherwise timestamp; String as wide text. An array,
  // or a date outside the years 100 to 9999, raises 0x80070057 naming the
  // argument and its owner ("procedure 'name'") before anything is bound.
  // Returns the SQLBindParameter result of the first binding that failed, or
  // SQL_SUCCESS.
  SQLRETURN bind(SQLHSTMT statement, const std::vector<Variant>& args, const std::string& owner);

 private:
  static void check(const std::vector<Variant>& args, const std::string& owner);

  struct Slot {
    SQLLEN indicator = 0;
    SQLSMALLINT cType = 0;
    SQLSMALLINT sqlType = 0;
    SQLULEN columnSize = 0;
    SQLSMALLINT digits = 0;
    union {
      unsigned char bit;
      SQLSMALLINT int16;
      SQLINTEGER int32;
      SQLBIGINT int64;
      double real;
      SQL_DATE_STRUCT date;
      SQL_TIMESTAMP_STRUCT timestamp;
    } value{};
    std::u16string text;
    std::string chars;
  };
  std::vector<std::unique_ptr<Slot>> slots_;
};

}  // namespace tirvane::odbc
