// Creation of an empty database file: a SQLite file in the chosen journal
// mode holding only the provider's bookkeeping table.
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
constexpr int32_t kDatabaseExists = static_cast<int32_t>(0x80040E17u);
}

void createDatabaseFile(const std::string& path, JournalMode journal) {
  const std::string file = jet::filePathOf(path);
  struct stat st {};
  if (file.empty()) raiseError(errnum::kInvalidArgument, "No file name given for the new database.");
  if (::stat(file.c_str(), &st) == 0) raiseError(kDatabaseExists, "Database already exists. ('" + path + "')");
  const JournalMode mode = jet::resolveJournalMode(journal);
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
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
    for (const char* side : {"", "-wal", "-shm", "-journal"}) ::unlink((file + side).c_str());
    throw;
  }
  sqlite3_close_v2(db);
}

}  // namespace tirvane
