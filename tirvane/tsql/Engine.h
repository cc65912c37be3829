// The T-SQL engine of one database-file connection: runs stored procedures
// (texts of _zarn_StoredProcs) and batches of T-SQL with SQL Server's
// semantics. A procedure is parsed once and its statements compiled once;
// both are kept with their prepared statements while the stored text and
// the schema stay the same. It reaches the file only through the provider's
// connection, on which it registers the T-SQL function library.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tirvane/Error.h"
#include "tirvane/Parameters.h"
#include "tirvane/Variant.h"
#include "tsql/Runtime.h"
#include "tsql/TsqlError.h"

namespace tirvane::jet {
class JetSession;
}

namespace tirvane::tsql {

class Engine : private RoutineStore {
 public:
  explicit Engine(jet::JetSession& session);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The connection this engine was made for; a reopened connection needs a new engine.
  const jet::JetSession* session() const { return &session_; }
  // False once the session reopened its file on another handle.
  bool sameConnection() const;

  // Runs a stored procedure with positional arguments (Missing: the default).
  // Raises 0x80040200 when the file has no procedure of that name. An error
  // that ended a statement while the procedure went on is raised when it ends.
  // commandTimeout: seconds; 0 keeps the connection's deadline (none unless its owner set one).
  CallResult executeProcedure(const std::string& name, const std::vector<Variant>& args, int32_t commandTimeout = 0);
  // The parameters of a stored procedure as ADO's Parameters.Refresh gives
  // them: the return value first, then each parameter in order (OUTPUT ones
  // as input-output). Raises 0x80040200 when the file has no such procedure.
  Parameters procedureParameters(const std::string& name);
  // Runs a script: its batches (separated by GO lines) one after the other.
  CallResult executeBatch(std::string_view text, int32_t commandTimeout = 0);
  // Called with each message as a call sends it (it is also in the call's result).
  void setMessageSink(std::function<void(const Message&)> sink) { runtime_.setMessageSink(std::move(sink)); }
  // Runs one batch whose parameters are declared (as sp_executesql takes them:
  // "@a int, @b nvarchar(max)") and bound to args in order, never written into the text.
  CallResult executeText(const std::string& text, const std::string& declarations, const std::vector<Variant>& args,
                         int32_t commandTimeout = 0);

 private:
  // The routines of the file, kept in its table of procedures.
  std::shared_ptr<Routine> procedure(const std::string& name) override;
  // The routine of a stored procedure; with held, the statement that opened
  // the lookup's read stays open (the caller resets *held) when it returns a routine.
  std::shared_ptr<Routine> lookup(const std::string& name, sqlite3_stmt** held);
  struct TextVersion;
  // The routine of the stored text, read from the file (kept while the text is the same).
  std::shared_ptr<Routine> readProcedure(const std::string& stored, const std::string& key, const TextVersion& now);
  bool contains(const std::string& name) override;
  void store(const std::string& name, const std::string& text) override;
  void remove(const std::string& name) override;

  jet::JetSession& session_;
  sqlite3* db_;
  Catalog catalog_;
  Runtime runtime_;
  // What the file's procedures and schema were when a text was last read:
  // another connection's commit moves the data version, a write of this
  // connection its count of changed rows, a schema change the catalog's version.
  struct TextVersion {
    int64_t data = -1;
    int64_t changes = -1;
    int64_t schema = -1;
    bool operator==(const TextVersion&) const = default;
  };
  struct Cached {
    std::shared_ptr<Routine> routine;
    TextVersion read;
  };
  std::map<std::string, Cached> procedures_;  // upper-cased name
  sqlite3_stmt* dataVersion_ = nullptr;        // PRAGMA data_version
  sqlite3_stmt* lookup_ = nullptr;             // the text of a procedure
};

// The library's error for a T-SQL error: the message as description, the
// SQL Server number as native error, with severity, state, line and procedure.
Error toHostError(const TsqlError& e);

}  // namespace tirvane::tsql
