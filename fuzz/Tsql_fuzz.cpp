// Feeds arbitrary text to the T-SQL engine: the parser (scripts and routine
// definitions), the checker that compiles every statement against a small
// schema, and the engine running the text on a real database file. Each may
// raise TsqlError or tirvane::Error; anything else, a crash or a hang is a fault.
#include <sqlite3.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/jet/JetSession.h"
#include "spemulation/ProcedureStore.h"
#include "tirvane/Connection.h"
#include "tirvane/DatabaseFile.h"
#include "tirvane/Error.h"
#include "tsql/Checker.h"
#include "tsql/Engine.h"
#include "tsql/EngineFunctions.h"
#include "tsql/Parser.h"
#include "tsql/TsqlError.h"
#include "tsql/functions/FunctionLibrary.h"

namespace tl = tirvane;
namespace tsql = tirvane::tsql;

namespace {

// Plain SQLite DDL, with the declared types the catalog maps to SQL Server types.
constexpr const char* kSchema =
    "CREATE TABLE Customers (CustomerID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(20) NOT NULL, "
    "City VARCHAR(20), CreatedOn DATETIME, Active YESNO, CreditLimit DECIMAL(10,2));"
    "CREATE TABLE Orders (OrderID INTEGER PRIMARY KEY AUTOINCREMENT, CustomerID INTEGER NOT NULL, "
    "OrderDate DATETIME, Status VARCHAR(12) NOT NULL DEFAULT 'NEW', Total DECIMAL(10,2), Shipped YESNO);"
    "INSERT INTO Customers (Name, City, CreatedOn, Active, CreditLimit) VALUES "
    "('Ana', 'Lyon', '2003-01-15 00:00:00', -1, 1500.50), ('Bo', NULL, '2003-02-28 10:30:00', 0, NULL), "
    "('Cy', 'Oslo', NULL, -1, 0);"
    "INSERT INTO Orders (CustomerID, OrderDate, Status, Total, Shipped) VALUES "
    "(1, '2003-03-01 00:00:00', 'OPEN', 120.25, 0), (1, '2003-03-05 00:00:00', 'SHIPPED', 99.99, -1), "
    "(2, NULL, 'NEW', NULL, 0);";

// Execution is limited to inputs this long.
constexpr size_t kMaxRunBytes = 4096;

sqlite3* checkerDatabase() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    if (sqlite3_open(":memory:", &d) != SQLITE_OK || tsql::registerFunctions(d) != SQLITE_OK ||
        tsql::registerEngineFunctions(d) != SQLITE_OK ||
        sqlite3_exec(d, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
      std::abort();
    return d;
  }();
  return db;
}

int64_t schemaVersion(sqlite3* db, const std::string& schema) {
  sqlite3_stmt* st = nullptr;
  int64_t v = -1;
  const std::string sql = "PRAGMA " + schema + ".schema_version";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return v;
}

// One scratch database file per process, with the schema, and its engine.
struct Target {
  Target() {
    char pattern[] = "/tmp/tsql-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    dir = pattern;
    const std::string path = dir + "/fuzz.tdb";
    tl::createDatabaseFile(path);
    connection = tl::Connection::create();
    connection->setProvider(tl::kJetProvider);
    connection->setMode(tl::adModeReadWrite);
    connection->Open(path);
    session = &tl::jet::jetSessionOf(connection);
    if (sqlite3_exec(session->handle(), kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    tl::StoreProcedure(connection, "CREATE PROCEDURE FuzzNothing AS RETURN 0");  // creates the procedure table
    engine = std::make_unique<tsql::Engine>(*session);
  }
  ~Target() {
    engine.reset();
    connection.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
  tl::ConnectionPtr connection;
  tl::jet::JetSession* session = nullptr;
  std::unique_ptr<tsql::Engine> engine;
};

// Runs the text as a batch and, when it defines a procedure, stores and calls
// it with NULL arguments. Everything is rolled back afterwards so that each
// input meets the same file.
void run(const std::string& text, const tsql::CreateRoutineStmt* routine) {
  static Target target;
  sqlite3* db = target.session->handle();
  target.connection->BeginTrans();
  // Endless loops and long waits end at the deadline with the timeout error.
  target.session->setDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
  try {
    target.engine->executeBatch(text);
  } catch (const tl::Error&) {
  } catch (const tsql::TsqlError&) {
  }
  if (routine && !routine->function) {
    try {
      const std::string name = tl::StoreProcedure(target.connection, text);
      target.engine->executeProcedure(name, std::vector<tl::Variant>(routine->params.size(), tl::Variant::null()));
    } catch (const tl::Error&) {
    } catch (const tsql::TsqlError&) {
    }
  }
  target.session->setDeadline(std::chrono::steady_clock::time_point::max());
  const int64_t mainAt = schemaVersion(db, "main"), tempAt = schemaVersion(db, "temp");
  if (target.session->inTransaction()) target.connection->RollbackTrans();
  // A rolled-back definition takes a schema version back to a number the
  // engine may have seen with other tables: move it past every number seen.
  for (const auto& [schema, ranAt] : {std::pair<std::string, int64_t>{"main", mainAt}, {"temp", tempAt}}) {
    if (schemaVersion(db, schema) >= ranAt) continue;
    const std::string sql = "PRAGMA " + schema + ".schema_version = " + std::to_string(ranAt + 1);
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    tsql::parseScript(text);
  } catch (const tsql::TsqlError&) {
  }
  std::unique_ptr<tsql::CreateRoutineStmt> routine;
  try {
    routine = tsql::parseRoutine(text);
  } catch (const tsql::TsqlError&) {
  }
  tsql::checkScript(text, "fuzz", checkerDatabase());

  if (size > kMaxRunBytes) return 0;
  run(text, routine.get());
  return 0;
}
