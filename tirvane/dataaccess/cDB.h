// The connection manager: settings, the decision which back end they name
// (the running mode), the connection string, opening on first use with
// back-off retries, reopening after a drop, transactions and record updates
// with retries while the database is busy.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dataaccess/cLog.h"
#include "tirvane/Connection.h"
#include "tirvane/RunningMode.h"

namespace tirvane {

// What a connection description names, and the connection string for it.
struct ConnectionPlan {
  eRunningMode mode = eRM_ODBC;
  bool namesBackEnd = false;     // false: the description fits none of the three forms
  std::string connectionString;  // for a database file, its path
  std::string databaseName;      // DatabaseName after the open (a parsed DBConnection replaces it)
};

class cDB {
 public:
  cDB();
  ~cDB();
  cDB(const cDB&) = delete;
  cDB& operator=(const cDB&) = delete;

  const std::string& LogFile() const { return log_.sLogFile(); }
  void setLogFile(const std::string& path) { log_.setsLogFile(path); }
  int32_t CursorLocation() const { return cursorLocation_; }
  void setCursorLocation(int32_t v) { cursorLocation_ = v; }
  int32_t CommandTimeout() const { return commandTimeout_; }
  // Also applied to the connection, which it opens when the settings are complete.
  void setCommandTimeout(int32_t seconds);
  int32_t ConnectionTimeout() const { return connectionTimeout_; }
  void setConnectionTimeout(int32_t seconds) { connectionTimeout_ = seconds; }
  const std::string& DBConnection() const { return dbConnection_; }
  void setDBConnection(const std::string& v) { dbConnection_ = v; }
  bool InTransaction() const { return inTransaction_; }

  void BeginTrans();
  // Writes the edited row of rs; retries while the database is busy, then
  // raises the busy error (3186, 3187 or 3260) with the change unsaved.
  void UpdateRs(RecordsetPtr& rs);
  // Retries while the database is busy, then raises the busy error (3260)
  // with the transaction still open.
  void CommitTrans();
  void RollbackTrans();

  // The connection, opened on first use when DatabaseName, Username and DSN
  // are set; none otherwise. May be closed when an earlier open failed.
  ConnectionPtr Db();

  // Each of these lets closes the connection (rolling back an open transaction).
  const std::string& DSN() const { return dsn_; }
  void setDSN(const std::string& v);
  const std::string& Password() const { return password_; }
  void setPassword(const std::string& v);
  const std::string& Username() const { return username_; }
  void setUsername(const std::string& v);
  const std::string& DatabaseName() const { return databaseName_; }
  void setDatabaseName(const std::string& v);

  // Inside the library.
  // The mode of the last successful open, without opening anything.
  eRunningMode GetRunningMode() const { return currentMode_; }
  // Opens (or reopens) the connection, then tells whether it is a database file.
  bool IsAccessFile();
  // The first table of the database, cached for the object's whole life.
  std::string FirstTableName();
  // Db(), or error 3709 naming the missing settings when there is no connection.
  ConnectionPtr RequireDb();
  // Runs step. When it fails because the server dropped the connection, and
  // the host has no transaction open (whose work went with the connection),
  // a new connection is opened and step runs once more; inside a transaction
  // the server's error comes back as it is.
  void RunReconnecting(const std::function<void()>& step);

  // The connection description the settings name now: DBConnection, else the
  // registry value named after DatabaseName (current user, then local machine,
  // "ODBC" when absent from both).
  std::string ConnectionDescription() const;
  // The mode and connection string for a description; fromDBConnection tells
  // whether it came from DBConnection (which carries the server or data source
  // and the database). Raises error 5 for a DBConnection without its comma.
  ConnectionPlan PlanConnection(const std::string& description, bool fromDBConnection) const;

 private:
  // Reopens the connection when it is missing or no longer open.
  void EnsureOpen();
  void OpenConnection(const ConnectionPtr& connection);
  void OpenConnectionRetrying(const ConnectionPtr& connection);
  void CloseConnection();

  std::string databaseName_;
  std::string username_;
  std::string password_;
  std::string dsn_;
  std::string dbConnection_;
  std::string cachedTableName_;
  eRunningMode currentMode_ = eRM_ODBC;
  ConnectionPtr db_;
  bool accessFile_ = false;
  bool inTransaction_ = false;
  int32_t connectionTimeout_ = 15;
  int32_t commandTimeout_ = 30;
  int32_t cursorLocation_ = adUseClient;
  cLog log_;
};

// Starts the database permission granter "Astoval.exe" from the folder in
// HKEY_LOCAL_MACHINE\SOFTWARE\ZARN\DB Permissions "Path", with the database
// file of the connection as its one argument, and waits one second. Raises
// 0x8004038D when no folder is configured, 53 when the program cannot start.
void GrantDatabasePermissions(const ConnectionPtr& connection);

}  // namespace tirvane
