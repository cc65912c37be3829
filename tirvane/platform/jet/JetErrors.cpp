// Error numbers of the file-database provider.
#include "platform/jet/JetErrors.h"

#include <unistd.h>

#include "platform/jet/FileSettings.h"
#include "tirvane/Error.h"

namespace tirvane::jet {

int32_t errorNumber(int rc, ErrorSite site) {
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return site == ErrorSite::Statement ? errnum::kUnspecified : errnum::kJetRecordLocked3;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN: return errnum::kPermissionDenied;
    case SQLITE_CONSTRAINT: return errnum::kConstraintViolation;
    case SQLITE_INTERRUPT: return kQueryTimeout;
    case SQLITE_ERROR:
    case SQLITE_RANGE:
    case SQLITE_MISMATCH: return errnum::kStatementRefused;
    default: return errnum::kUnspecified;
  }
}

namespace {
// A file that could be written but whose write-ahead log could not.
bool sideFilesReadOnly(sqlite3* db) {
  const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
  return file && *file && ::access(file, W_OK) == 0 && sqlite3_db_readonly(db, "main") == 0 &&
         keepsWriteAheadLog(file);
}
}  // namespace

void raiseSqlite(sqlite3* db, int rc, ErrorSite site) {
  std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  const int primary = rc & 0xFF;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    message = "The database is busy: another connection kept it locked for longer than the lock timeout (" +
              std::to_string(lockTimeoutMs()) + " ms), and this call changed nothing. (" + message + ")";
  else if (primary == SQLITE_INTERRUPT)
    message = "Query timeout expired";
  else if (primary == SQLITE_READONLY && sideFilesReadOnly(db))
    message = "Cannot update. The database keeps a write-ahead log, and its side files ('-wal', '-shm') cannot be "
              "written next to it. The folder must be writable and on a local disk. (" + message + ")";
  else if (primary == SQLITE_READONLY)
    message = "Cannot update. Database or object is read-only. (" + message + ")";
  raiseError(errorNumber(rc, site), message);
}

void execSql(sqlite3* db, const std::string& sql, ErrorSite site) {
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) raiseSqlite(db, rc, site);
}

PreparedStatement::PreparedStatement(sqlite3* db, const std::string& sql) : db_(db) {
  const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    raiseSqlite(db, rc);
  }
}

void PreparedStatement::bindText(int index, const std::string& text) {
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

bool PreparedStatement::step(ErrorSite site) {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  raiseSqlite(db_, rc, site);
}

std::string PreparedStatement::text(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

}  // namespace tirvane::jet
