// A throw-away PostgreSQL 15 cluster for the test suites: started once per
// process on 127.0.0.1, reachable through psqlODBC by a data-source name,
// stopped and removed when the process exits.
#pragma once

#include <string>

namespace tirvane::testsupport {

struct PostgresInfo {
  std::string dsn;
  std::string database;
  std::string user;
  std::string password;
  int port;
};

// Starts, once per process, a throw-away PostgreSQL 15 cluster on 127.0.0.1 and a free port
// (initdb/pg_ctl from /usr/lib/postgresql/15/bin as the postgres user via `runuser -u postgres --`
// when running as root, -A trust), creates the database, writes odbc.ini/odbcinst.ini into a
// temporary folder (data source dsn with driver "PostgreSQL Unicode", psqlodbcw.so; plus a
// "FreeTDS" driver entry) and sets ODBCSYSINI/ODBCINI before any ODBC call. Stopped and removed
// at process exit. Raises std::runtime_error with the server's log when it cannot start.
const PostgresInfo& postgres();

// Runs SQL on the test database through psql (for test setup), raising on failure.
void postgresExec(const std::string& sql);

// Stops the server with pg_ctl's mode ("fast" or "immediate") and starts it again; the port stays.
void postgresRestart(const std::string& mode);

}  // namespace tirvane::testsupport
