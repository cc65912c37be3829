// SQLite result codes as the numbers callers steer on: a lock another
// connection held for longer than the lock timeout is 0x80004005 on a
// statement and 3260 on commit or recordset update, with a "database is busy"
// description; a refused statement 0x80040E14; no right to read or write the file
// 0x80040E09; a constraint violation 0x80040E2F; a statement interrupted at
// the command timeout 0x80040E31; anything else 0x80004005.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace tirvane::jet {

enum class ErrorSite { Statement, Commit, RowUpdate };

// A statement that ran longer than the command timeout.
inline constexpr int32_t kQueryTimeout = static_cast<int32_t>(0x80040E31u);

// The error number for a SQLite result code at a site.
int32_t errorNumber(int rc, ErrorSite site);

// Raises the error of rc with the connection's message.
[[noreturn]] void raiseSqlite(sqlite3* db, int rc, ErrorSite site = ErrorSite::Statement);

// Runs statements without results, raising on failure.
void execSql(sqlite3* db, const std::string& sql, ErrorSite site = ErrorSite::Statement);

// A statement prepared for one use, finalized when it goes out of scope.
class PreparedStatement {
 public:
  PreparedStatement(sqlite3* db, const std::string& sql);  // raises when SQLite refuses it
  ~PreparedStatement() { sqlite3_finalize(stmt_); }
  PreparedStatement(const PreparedStatement&) = delete;
  PreparedStatement& operator=(const PreparedStatement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  void bindText(int index, const std::string& text);
  // SQLITE_ROW: true; SQLITE_DONE: false; anything else raises.
  bool step(ErrorSite site = ErrorSite::Statement);
  std::string text(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace tirvane::jet
