// The shared PostgreSQL fixture: one cluster per process, reachable through
// its data-source name with plain unixODBC calls, and psql set-up that
// reports the server's error.
#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "PostgresCluster.h"

namespace {

using tirvane::testsupport::postgres;
using tirvane::testsupport::postgresExec;

TEST(PostgresFixture, StartsOnceAndAnswersThroughItsDataSource) {
  const auto& info = postgres();
  EXPECT_GT(info.port, 0);
  EXPECT_EQ(&info, &postgres());
  postgresExec("DROP TABLE IF EXISTS fixture_probe; CREATE TABLE fixture_probe (n integer); "
               "INSERT INTO fixture_probe VALUES (41), (1);");

  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)));
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)));
  const std::string cs = "DSN=" + info.dsn + ";DATABASE=" + info.database + ";UID=" + info.user + ";PWD=" + info.password;
  SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR*)cs.c_str(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << "connect through " << cs;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)));
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"SELECT sum(n) FROM fixture_probe", SQL_NTS)));
  ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt)));
  SQLINTEGER sum = 0;
  SQLLEN ind = 0;
  SQLGetData(stmt, 1, SQL_C_SLONG, &sum, sizeof sum, &ind);
  EXPECT_EQ(sum, 42);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

TEST(PostgresFixture, SetupFailureCarriesTheServerMessage) {
  try {
    postgresExec("SELECT * FROM no_such_table_here;");
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("no_such_table_here"), std::string::npos) << e.what();
  }
}

}  // namespace
