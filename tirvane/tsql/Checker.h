// The compatibility report: reads each procedure or batch of a script and
// says whether the engine runs it here ("ok"), whether it is valid T-SQL the
// engine cannot run on a file ("unsupported", naming the construct), or
// whether the server itself would refuse it ("syntax-error"), with line,
// column and SQL Server's message. Names of tables are resolved when the
// file knows them; others are taken as created later, as the server defers them.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tirvane::tsql {

struct CheckEntry {
  std::string file;
  std::string name;    // the procedure or function, or "batch N"
  std::string status;  // ok, unsupported, syntax-error
  int line = 0;        // in the file
  int column = 0;
  std::string message;
};

class Catalog;

// Checks scripts against the tables of one database, read once for all of
// them (and again after the schema changes). db may be null: then no table is
// known. The functions of the engine must be registered on db.
class Checker {
 public:
  explicit Checker(sqlite3* db);
  ~Checker();
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  // Every batch of a script (GO lines separate them).
  std::vector<CheckEntry> check(std::string_view text, const std::string& file);

 private:
  sqlite3* scratch_ = nullptr;  // an empty database when none is given
  std::unique_ptr<Catalog> catalog_;
};

// One script on its own.
std::vector<CheckEntry> checkScript(std::string_view text, const std::string& file, sqlite3* db);

}  // namespace tirvane::tsql
