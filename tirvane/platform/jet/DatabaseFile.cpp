// Creation of an empty database file: a SQLite file in the chosen journal
// mode holding only the provider's bookkeeping table; and the definitions
// an open file keeps.
#include "tirvane/DatabaseFile.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/jet/FileSettings.h"
#include "platform/jet/JetErrors.h"
#include "platform/jet/JetSchema.h"
#include "platform/jet/JetSession.h"
#include "tirvane/Error.h"

namespace tirvane {

namespace {
// The error number raised when something already exists at the requested path; the new file is
// never created over it.
constexpr int32_t kDatabaseExists = static_cast<int32_t>(0x80040E17u);
}

void createDatabaseFile(const std::string& path, JournalMode journal) {
  const std::string file = jet::filePathOf(path);
  struct stat st {};
  if (file.empty()) raiseError(errnum::kInvalidArgument, "No file name given for the new database.");
  // stat succeeds for any existing entry, a folder as well as a file, so either one is refused
  // before SQLite is asked to create anything.
  if (::stat(file.c_str(), &st) == 0) raiseError(kDatabaseExists, "Database already exists. ('" + path + "')");
  // The journal mode is resolved before opening, so a bad registry value raises while no file
  // exists yet and nothing has to be removed.
  const JournalMode mode = jet::resolveJournalMode(journal);
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still return a handle carrying the error text; without one, only the
    // result code can be described. Closing a null handle does nothing.
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    raiseError(errnum::kPermissionDenied, "Cannot create database '" + path + "': " + message);
  }
  try {
    jet::configureConnection(db, false);
    jet::setJournalMode(db, mode);
    jet::ensureBookkeeping(db);
  } catch (...) {
    sqlite3_close_v2(db);
    // Once the file exists, any failed setup step removes the file and every side file SQLite may
    // have made, so a failed creation leaves nothing behind.
    for (const char* side : {"", "-wal", "-shm", "-journal"}) ::unlink((file + side).c_str());
    throw;
  }
  sqlite3_close_v2(db);
}

// Returns the CREATE statements of the main schema's tables, views and indexes, leaving out
// SQLite's own objects and the provider's bookkeeping objects. An empty table name returns all of
// them; otherwise only objects whose table name matches, ignoring case. Rows without SQL, such as
// automatic indexes, are skipped. Within one table name, type DESC puts the table before its
// indexes.
std::vector<std::string> schemaStatements(const ConnectionPtr& file, const std::string& table) {
  sqlite3* db = jet::jetSessionOf(file).handle();
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT sql FROM main.sqlite_master WHERE sql IS NOT NULL AND type IN ('table', 'view', "
                         "'index') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name NOT LIKE '\\_tirvane\\_%' "
                         "ESCAPE '\\' AND (?1 = '' OR tbl_name = ?1 COLLATE NOCASE) ORDER BY tbl_name, type DESC, name",
                         -1, &st, nullptr) != SQLITE_OK)
    jet::raiseSqlite(db, sqlite3_errcode(db));
  // SQLITE_TRANSIENT makes SQLite copy the name, so the binding does not depend on the string's
  // lifetime.
  sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<std::string> statements;
  while (sqlite3_step(st) == SQLITE_ROW) statements.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  return statements;
}

}  // namespace tirvane
