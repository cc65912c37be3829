// The connection manager: settings, the decision which back end they name
// (the running mode), the connection string, opening on first use with
// back-off retries, reopening after a drop, transactions and record updates
// with retries while the database is busy.
#pragma once

#include <cstdint>
#include <string>

#include "dataaccess/cLog.h"
#include "tirvane/Connection.h"
#include "tirvane/RunningMode.h"

namespace tirvane {

class cDB {
 public:
  cDB();
  ~cDB();
  cDB(const cDB&) = delete;
  cDB& operator=(const cDB&) = delete;

  const std::string& LogFile() const;
  void setLogFile(const std::string& path);
  int32_t CursorLocation() const { return cursorLocation_; }
  void setCursorLocation(int32_t v) { cursorLocation_ = v; }
  int32_t CommandTimeout() const { return commandTimeout_; }
  void setCommandTimeout(int32_t seconds);
  int32_t ConnectionTimeout() const { return connectionTimeout_; }
  void setConnectionTimeout(int32_t seconds) { connectionTimeout_ = seconds; }
  const std::string& DBConnection() const { return dbConnection_; }
  void setDBConnection(const std::string& v) { dbConnection_ = v; }
  bool InTransaction() const { return inTransaction_; }

  void BeginTrans();
  void UpdateRs(RecordsetPtr& rs);
  void CommitTrans();
  void RollbackTrans();

  // The connection, opened on first use when the settings are complete; none otherwise.
  ConnectionPtr Db();

  const std::string& DSN() const { return dsn_; }
  void setDSN(const std::string& v);
  const std::string& Password() const { return password_; }
  void setPassword(const std::string& v);
  const std::string& Username() const { return username_; }
  void setUsername(const std::string& v);
  const std::string& DatabaseName() const { return databaseName_; }
  void setDatabaseName(const std::string& v);

  // Inside the library.
  eRunningMode GetRunningMode() const { return currentMode_; }
  bool IsAccessFile();
  std::string FirstTableName();

 private:
  void EnsureOpen();
  void OpenConnection(const ConnectionPtr& connection);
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

// Starts the database permission granter for the database of an open
// connection (raises 0x8004038D when it is not installed).
void GrantDatabasePermissions(const ConnectionPtr& connection);

}  // namespace tirvane
