// Error numbers of the file-database provider.
#include "platform/jet/JetErrors.h"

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

void raiseSqlite(sqlite3* db, int rc, ErrorSite site) {
  std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  const int primary = rc & 0xFF;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    message = "Could not update; currently locked by another session on this machine. (" + message + ")";
  else if (primary == SQLITE_INTERRUPT)
    message = "Query timeout expired";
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
