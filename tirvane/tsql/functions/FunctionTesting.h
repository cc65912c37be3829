// Test support for the function library: an in-memory SQLite connection with
// every function registered, evaluating one SQL expression to its value as
// text ("NULL" for NULL, reals as SQLite writes them) or to the T-SQL error
// it raised.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "tsql/TsqlError.h"
#include "tsql/functions/FunctionLibrary.h"

namespace tirvane::tsql {

class FunctionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_EQ(registerFunctions(db_), SQLITE_OK);
  }
  void TearDown() override { sqlite3_close(db_); }

  // "i:42", "r:2.5", "t:text", "NULL", or "error 245: message".
  std::string eval(const std::string& expr) {
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT " + expr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      return std::string("prepare failed: ") + sqlite3_errmsg(db_);
    std::string out;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      switch (sqlite3_column_type(st, 0)) {
        case SQLITE_NULL: out = "NULL"; break;
        case SQLITE_INTEGER: out = "i:" + std::to_string(sqlite3_column_int64(st, 0)); break;
        case SQLITE_FLOAT: out = std::string("r:") + reinterpret_cast<const char*>(sqlite3_column_text(st, 0)); break;
        default: out = std::string("t:") + reinterpret_cast<const char*>(sqlite3_column_text(st, 0)); break;
      }
    } else if (const auto e = decodeFunctionError(sqlite3_errmsg(db_))) {
      out = "error " + std::to_string(e->number) + ": " + e->text;
    } else {
      out = std::string("sqlite error: ") + sqlite3_errmsg(db_);
    }
    sqlite3_finalize(st);
    return out;
  }

  struct Case {
    const char* expr;
    const char* expected;
  };
  void check(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  }

  sqlite3* db_ = nullptr;
};

}  // namespace tirvane::tsql
