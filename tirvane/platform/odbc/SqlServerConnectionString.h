// The SQL Server connection strings the library builds ("Provider=SQLOLEDB.1;
// Persist Security Info=False;Initial Catalog=...;Data Source=...") turned
// into an ODBC connection string for the driver that serves SQL Server here
// (FreeTDS unless TIRVANE_SQLSERVER_DRIVER names another).
#pragma once

#include <string>
#include <string_view>

namespace tirvane::odbc {

inline constexpr const char* kSqlServerDriverVariable = "TIRVANE_SQLSERVER_DRIVER";
inline constexpr const char* kDefaultSqlServerDriver = "FreeTDS";

// The driver name from the environment, or "FreeTDS".
std::string sqlServerDriverName();

struct SqlServerConnectionString {
  std::string odbc;        // for SQLDriverConnect
  std::string dataSource;  // the server as the original string named it
  std::string catalog;
};

// user and password, when not empty, take the place of User ID and Password in
// the string. Raises 0x80070057 when the string names no Data Source or a port
// that is not a number.
SqlServerConnectionString translateSqlServerConnectionString(std::string_view oledb, const std::string& user,
                                                             const std::string& password,
                                                             const std::string& driver);

}  // namespace tirvane::odbc
