// A connection to one database through one of the providers: a database file
// (provider "Microsoft.Jet.OLEDB.4.0", a SQLite file speaking the desktop
// engine's dialect), an ODBC data source ("DSN=...;DATABASE=..."), or SQL
// Server ("Provider=SQLOLEDB..." turned into FreeTDS ODBC keywords).
// Connections are shared objects; not thread-safe.
#pragma once

#include "tirvane/Export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "tirvane/DataTypes.h"
#include "tirvane/Recordset.h"
#include "tirvane/Variant.h"

namespace tirvane {

class ProviderSession;

// Provider names the connection understands.
inline constexpr const char* kJetProvider = "Microsoft.Jet.OLEDB.4.0";

class TIRVANE_API Connection : public std::enable_shared_from_this<Connection> {
 public:
  static ConnectionPtr create();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int32_t CommandTimeout() const { return commandTimeout_; }
  void setCommandTimeout(int32_t seconds);
  int32_t ConnectionTimeout() const { return connectionTimeout_; }
  void setConnectionTimeout(int32_t seconds) { connectionTimeout_ = seconds; }
  int32_t CursorLocation() const { return cursorLocation_; }
  void setCursorLocation(int32_t v) { cursorLocation_ = v; }
  const std::string& Provider() const { return provider_; }
  void setProvider(const std::string& name) { provider_ = name; }
  int32_t Mode() const { return mode_; }
  void setMode(int32_t v) { mode_ = v; }
  const std::string& ConnectionString() const { return connectionString_; }

  // Properties(name).Value: provider properties, set before or after Open.
  // Reading an unknown name raises 3265.
  Variant Properties(const std::string& name) const;
  void setProperty(const std::string& name, const Variant& value);

  void Open(const std::string& connectionString, const std::string& userId = {},
            const std::string& password = {}, int32_t options = -1);
  int32_t State() const;
  void Close();

  // Runs a statement text; returns its first result set (closed when it has no
  // columns, still leading to the following ones), or none with adExecuteNoRecords.
  RecordsetPtr Execute(const std::string& commandText, int64_t* recordsAffected = nullptr,
                       int32_t options = -1);
  long BeginTrans();
  void CommitTrans();
  void RollbackTrans();
  RecordsetPtr OpenSchema(int32_t schema);

  // The provider behind an open connection; raises 3704 when closed.
  ProviderSession& session() const;

 private:
  Connection() = default;

  int32_t commandTimeout_ = 30;
  int32_t connectionTimeout_ = 15;
  int32_t cursorLocation_ = adUseServer;
  int32_t mode_ = adModeUnknown;
  std::string provider_;
  std::string connectionString_;
  std::map<std::string, Variant> pendingProperties_;  // upper-cased names
  std::unique_ptr<ProviderSession> session_;
};

}  // namespace tirvane
