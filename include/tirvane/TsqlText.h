// What a host can learn of a T-SQL text without running it: whether the
// T-SQL engine runs each of its procedures or batches, and what the desktop
// dialect's converter makes of it.
#pragma once

#include <string>
#include <vector>

#include "tirvane/Connection.h"
#include "tirvane/Export.h"

namespace tirvane {

// The verdict on one procedure, function or batch.
struct CheckResult {
  std::string source;  // the name the caller gave the text
  std::string name;    // the procedure or function, or "batch N"
  std::string status;  // ok, unsupported, syntax-error
  int line = 0;        // in the text
  int column = 0;
  std::string message;
};

// Every batch of a script (GO lines separate them), with no table known.
TIRVANE_API std::vector<CheckResult> checkTsql(const std::string& text, const std::string& source);

// Every procedure and function stored in a database file, checked against
// its tables.
TIRVANE_API std::vector<CheckResult> checkStoredProcedures(const ConnectionPtr& file, const std::string& source);

// The converter's rendering of T-SQL in the database file's dialect, one
// statement per line. With a file path, the column types for join conditions
// are looked up in that file as a run would.
TIRVANE_API std::string convertTsql(const std::string& text, const std::string& databasePath = {});

}  // namespace tirvane
