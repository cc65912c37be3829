// NativeConnection: one cDataAccess for the Python module. Each call runs
// with the interpreter's lock released and hands back every result set of
// the call, its row count and messages, fetched into Python objects.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <string>

#include "tirvane/cDataAccess.h"

namespace tirvane::python {

class NativeConnection {
 public:
  // description: a database file's path, "ODBC,<dsn>,<db>" or "SQL,<server>,<db>";
  // create: make the file first when it does not exist.
  NativeConnection(const std::string& description, const std::string& user, const std::string& password,
                   bool create, int timeout);

  // A T-SQL text, its parameters named in names ("@P1") and given in values.
  // Returns {"sets": [(columns, rows)...], "rowcount": n, "messages": [...]}.
  pybind11::dict execute(const std::string& sql, const pybind11::sequence& names, const pybind11::sequence& values);
  // A stored procedure with positional (a sequence) or named (a mapping) arguments;
  // the result also holds "return_value" and "outputs" [(position, name, value)...].
  pybind11::dict callProcedure(const std::string& name, const pybind11::object& arguments);

  void begin();
  // Commit or roll back every open level; nothing when none is open.
  void commit();
  void rollback();
  bool inTransaction();
  // Rolls back an open transaction; further calls raise.
  void close();
  bool closed() const { return !db_; }

 private:
  cDataAccess& db();
  void endTransactions(void (cDataAccess::*end)());
  pybind11::dict collect(RecordsetPtr first);

  std::unique_ptr<cDataAccess> db_;
  bool isServer_ = false;
  std::mutex mutex_;  // one call at a time, whatever threads share the connection
};

}  // namespace tirvane::python
