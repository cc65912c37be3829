// cDataAccess: the one class through which a host reaches its database. The
// host sets DatabaseName, Username, Password (and DSN or DBConnection), then
// runs stored procedures by name (ExecuteCommand) or free SQL (ExecuteSQL) and
// reads the recordsets it gets back. Against SQL Server or an ODBC data source
// every call goes straight to the server; against a database file the server
// is emulated. The connection opens on the first call that needs it, with
// back-off retries; every call is traced to LogFile when one is set.
//
// Errors arrive as tirvane::Error (number, source, description). One object
// serves one thread; while the library waits before a retry it calls the
// host's message pump (see HostHooks.h), and nothing guards against the host
// calling in again from there.
#pragma once

#include "tirvane/Export.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tirvane/Collection.h"
#include "tirvane/DataTypes.h"
#include "tirvane/Parameters.h"
#include "tirvane/Recordset.h"
#include "tirvane/RunningMode.h"
#include "tirvane/Variant.h"

namespace tirvane {

class cDB;
class cLog;
namespace tsql {
class Engine;
struct CallResult;
}

class TIRVANE_API cDataAccess {
 public:
  cDataAccess();
  ~cDataAccess();
  cDataAccess(const cDataAccess&) = delete;
  cDataAccess& operator=(const cDataAccess&) = delete;

  // Path of the log file, shared with the connection manager; empty: no tracing.
  const std::string& LogFile() const;
  void setLogFile(const std::string& sLogFile);
  // Cursor and lock types of the recordsets ExecuteSQL opens (adOpenKeyset, adLockReadOnly).
  int32_t DefaultCursorType() const { return defaultCursorType_; }
  void setDefaultCursorType(int32_t v) { defaultCursorType_ = v; }
  int32_t DefaultLockType() const { return defaultLockType_; }
  void setDefaultLockType(int32_t v) { defaultLockType_ = v; }
  // Cursor location of the connection (adUseClient); takes effect at the next open.
  int32_t CursourLocation() const;
  void setCursourLocation(int32_t v);
  // Seconds; the connection timeout applies at the next open, the command
  // timeout also to the open connection.
  int32_t ConnectionTimeout() const;
  void setConnectionTimeout(int32_t seconds);
  int32_t CommandTimeout() const;
  void setCommandTimeout(int32_t seconds);

  // Writes the edited row of Rs. While the database stays locked it retries
  // four times, then shows "The database is currrently busy, please try again
  // later." and returns with the change unsaved.
  void UpdateRs(RecordsetPtr& Rs);
  void BeginTrans();
  // Busy handling as UpdateRs; after the message the transaction stays open.
  void CommitTrans();
  void RollbackTrans();
  // The transactions open on the connection (@@TRANCOUNT): on a database
  // file those of BeginTrans and of T-SQL's BEGIN TRANSACTION alike, on a
  // server those of BeginTrans; 0 before the connection opens.
  int32_t TransactionCount();

  // The connection description: "SQL,<server>,<database>",
  // "ODBC,<data source>,<database>" or the path of a database file. When
  // empty, the registry value named after DatabaseName under SOFTWARE\ZARN
  // decides. Takes effect at the next open.
  const std::string& DBConnection() const;
  void setDBConnection(const std::string& v);
  // The back end of the last open (eRM_ODBC before any); opens nothing.
  eRunningMode RunningMode() const;

  // Runs the stored procedure sCommandName. Arguments: omitted, one value, or
  // an array of values for the procedure's parameters in order. Returns the
  // first result set that has columns, or none.
  RecordsetPtr ExecuteCommand(const std::string& sCommandName, const Variant& Arguments = Variant::missing());
  // The same with a parameters collection, as ADO's Command takes it: the
  // values of the input parameters go in order (a parameter of direction
  // adParamReturnValue takes no place); after the call each output parameter
  // holds the value the procedure left in it, matched by name ("@Total")
  // when it has one, else by position, and the return-value parameter the
  // RETURN value. Output values come from procedures run on the T-SQL engine.
  RecordsetPtr ExecuteCommand(const std::string& sCommandName, Parameters& params);
  // The parameters of a stored procedure of a database file, as ADO's
  // Parameters.Refresh gives them: "@RETURN_VALUE" (adParamReturnValue)
  // first, then each parameter in order with its type and direction (OUTPUT
  // parameters as adParamInputOutput) and a Missing value (its default),
  // ready for ExecuteCommand(name, params).
  Parameters ProcedureParameters(const std::string& sCommandName);
  // Runs free SQL. With ReturnRecordset false (the default) nothing comes
  // back; with true the result set of the statement comes back, opened with
  // DefaultCursorType and DefaultLockType. An unspecified error (0x80004005)
  // is retried twice after back-off waits.
  RecordsetPtr ExecuteSQL(const std::string& sSQL, bool ReturnRecordset = false);
  // Runs a T-SQL text whose parameters are the variables params names
  // ("@Name"), as sp_executesql runs its text: each is declared with the SQL
  // Server type of its Type (of its value when adVariant) and bound to its
  // value, never written into the text; a server gets each use of a
  // parameter as an ODBC marker (?) bound to its value. Returns the first
  // result set that has columns, or none; NextRecordSet gives the others.
  RecordsetPtr ExecuteSQL(const std::string& sSQL, const Parameters& params);

  // Each of these lets closes the connection (rolling back an open
  // transaction); the next call opens it with the new settings.
  const std::string& Password() const;
  void setPassword(const std::string& v);
  const std::string& Username() const;
  void setUsername(const std::string& v);
  const std::string& DatabaseName() const;
  void setDatabaseName(const std::string& v);
  // ODBC data source name; "ZARN" unless set.
  const std::string& DSN() const;
  void setDSN(const std::string& v);

  // Against a database file, procedures and free SQL run on the T-SQL
  // engine, which gives SQL Server's results. The earlier line-by-line walk
  // stays available for hosts that rely on its exact behaviour: set
  // LineWalk, or the registry value "Procedure Runner" = "walk" under
  // SOFTWARE\ZARN (current user, then local machine), read when the object
  // is made.
  bool LineWalk() const { return lineWalk_; }
  void setLineWalk(bool v) { lineWalk_ = v; }

  // The RETURN value of the last procedure ExecuteCommand ran on the engine (0 when it returned none).
  int32_t ReturnValue() const { return returnValue_; }
  // The OUTPUT parameters of the last procedure ExecuteCommand ran on the engine: name ("@x") and value, in order.
  const std::vector<std::pair<std::string, Variant>>& Outputs() const { return outputs_; }
  // The informational messages (PRINT, RAISERROR of severity 10 or less) of
  // the last ExecuteCommand or ExecuteSQL on the engine, in order; also those
  // sent before the call failed.
  const std::vector<std::string>& Messages() const { return messages_; }
  // Rows changed by the INSERT, UPDATE, DELETE and MERGE statements of the
  // last ExecuteCommand or ExecuteSQL on the engine; -1 when none ran.
  int64_t RecordsAffected() const { return recordsAffected_; }
  // Called with each informational message while a call on the engine runs, as it is sent.
  void setMessageHandler(std::function<void(const std::string&)> handler) { messageHandler_ = std::move(handler); }

  // The next result set of the last ExecuteCommand (none after the last).
  RecordsetPtr NextRecordSet();
  // The result of the last ExecuteCommand, run again.
  RecordsetPtr RsRequery();

 private:
  // The paths taken when the back end is a database file.
  RecordsetPtr ExecuteCommandAccess(const std::string& sCommandName, const Variant& Arguments);
  // nAttempt is the call's retry counter: each step runs under RetryUnspecified with it.
  RecordsetPtr ExecuteSQLAccess(const std::string& sSQL, bool ReturnRecordset, int16_t& nAttempt);
  RecordsetPtr NextRecordSetAccess();
  RecordsetPtr ExecuteTextAccess(const std::string& sSQL, const std::string& declarations,
                                 const std::vector<Variant>& values);
  RecordsetPtr RsRequeryAccess();
  // The engine of the open database-file connection, made anew when the connection changed.
  tsql::Engine& TsqlEngine();
  void KeepResults(tsql::CallResult& call, const std::string& source);

  // Declared in the reverse of the order they are released in.
  std::unique_ptr<cLog> log_;
  std::unique_ptr<cDB> db_;
  int32_t defaultLockType_ = adLockReadOnly;
  int32_t defaultCursorType_ = adOpenKeyset;
  std::string LastCommandName;
  Variant LastArguments;
  int16_t CurrentResultIndex = 0;
  Collection<RecordsetPtr> ResultSets;
  RecordsetPtr Rs;
  std::unique_ptr<tsql::Engine> engine_;
  bool lineWalk_ = false;
  int32_t returnValue_ = 0;
  int64_t recordsAffected_ = -1;
  std::vector<std::string> messages_;
  std::vector<std::pair<std::string, Variant>> outputs_;  // OUTPUT parameters of the last call, in order
  std::function<void(const std::string&)> messageHandler_;
};

}  // namespace tirvane
