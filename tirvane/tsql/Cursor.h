// Server cursors of the T-SQL engine: what DECLARE CURSOR made of its query,
// the rows OPEN read, the fetch position, and the cursors a connection holds
// (GLOBAL ones for its life, LOCAL ones while their procedure or batch runs).
// The runtime runs the cursor statements and raises their errors.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tsql/Ast.h"
#include "tsql/Program.h"
#include "tsql/Value.h"

namespace tirvane::tsql {

// Chunks of rows that closed cursors leave for the next OPEN, so that a loop
// of calls does not ask the system for the same memory again and again.
using ChunkPool = std::vector<std::vector<Value>>;

class Cursor {
 public:
  // STATIC keeps the rows as OPEN read them; KEYSET reads each row again at
  // FETCH (a deleted one gives status -2); DYNAMIC does too and passes over
  // deleted rows. A query that is not row by row over one table is STATIC.
  enum class Kind : uint8_t { Static, Keyset, Dynamic };

  // Options that make a cursor read only: READ_ONLY, STATIC, INSENSITIVE, FAST_FORWARD.
  static bool readOnly(const std::vector<std::string>& options);

  // The query as compiled, with the values its variables had at DECLARE.
  Cursor(const DeclareCursorStmt& declaration, const CompiledQuery& query, std::vector<Value> params);
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  const std::string& name() const { return name_; }
  bool global() const { return global_; }
  bool isOpen() const { return open_; }
  bool scrollable() const { return scroll_; }
  // WHERE CURRENT OF may change its rows.
  bool updatable() const { return updatable_; }
  // The table whose rows WHERE CURRENT OF changes.
  const std::string& keyTable() const { return keyTable_; }
  const std::vector<ResultColumn>& columns() const { return columns_; }
  // CURSOR_STATUS: 1 open with rows (a DYNAMIC one always), 0 open and empty, -1 closed.
  int32_t status() const;

  // Where the rows' chunks come from and go back to.
  void setPool(ChunkPool* pool) { pool_ = pool; }
  // Runs the query and keeps its rows; SQLite's code when that fails.
  int open(sqlite3* db);
  void close();
  // Moves as FETCH direction [n] does and sets status to @@FETCH_STATUS's
  // value; SQLite's code when reading the row again fails.
  int fetch(sqlite3* db, const std::string& direction, int64_t n, int32_t& status);
  // The values of the row the last fetch returned (status 0).
  const Value* row() const;
  // The rowid of the row WHERE CURRENT OF changes: none unless the last fetch returned one.
  std::optional<int64_t> currentRowid() const;

 private:
  int64_t count() const { return static_cast<int64_t>(rowids_.size()); }
  // The values of row pos (1-based).
  Value* rowAt(int64_t pos);
  const Value* rowAt(int64_t pos) const { return const_cast<Cursor*>(this)->rowAt(pos); }
  // Gives the chunks back to the pool.
  void releaseRows();
  // Reads row pos_ again; false when it is gone.
  int reread(sqlite3* db, bool& found);

  std::string name_;
  bool global_ = true;
  bool scroll_ = false;
  bool updatable_ = false;
  Kind kind_ = Kind::Dynamic;
  std::string sql_;
  std::vector<Value> params_;
  std::vector<ResultColumn> columns_;
  std::string keyTable_;

  bool open_ = false;
  // Rows one after the other, columns_.size() values each, in chunks of chunkRows_ rows.
  ChunkPool chunks_;
  ChunkPool* pool_ = nullptr;
  size_t chunkRows_ = 1;
  std::vector<int64_t> rowids_;  // one per row (0 when the query has no key table)
  int64_t pos_ = 0;              // 0 before the first row, count() + 1 after the last
  bool onRow_ = false;           // the last fetch returned row pos_
  int64_t changesAtOpen_ = 0;    // rows are read again once the connection changed anything
  sqlite3_stmt* reread_ = nullptr;
};

// The cursors of one connection; a cursor variable's cursor is a LOCAL one
// named after the variable.
class CursorSet {
 public:  CursorSet() = default;
  ~CursorSet();
  CursorSet(const CursorSet&) = delete;
  CursorSet& operator=(const CursorSet&) = delete;

  // Gives the connection's queries CURSOR_STATUS(scope, name) over this set.
  void attach(sqlite3* db);
  // CURSOR_STATUS for 'local', 'global' or 'variable': the cursor's status,
  // -2 for a variable without a cursor, -3 for a name without one.
  int32_t status(const std::string& scope, const std::string& name) const;
  struct Link;  // what the connection's function reaches the set through


  // While a procedure or batch runs: its LOCAL cursors go when it ends. Its
  // frame starts with the connection's last @@FETCH_STATUS and leaves its own.
  class Scope {
   public:
    Scope(CursorSet& set, std::vector<Value>& frame);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    CursorSet& set_;
    std::vector<Value>& frame_;
  };

  // A LOCAL cursor (or cursor variable) of the running scope, else a GLOBAL
  // one; only a GLOBAL one when global. Null when there is none.
  Cursor* find(const std::string& name, bool global) const;
  // False when the scope already has a cursor of that name.
  bool add(std::unique_ptr<Cursor> cursor);
  void remove(const Cursor* cursor);

 private:
  struct Entry {
    int32_t depth;  // 0 for GLOBAL, else the scope of a LOCAL cursor
    std::unique_ptr<Cursor> cursor;
  };
  std::shared_ptr<Link> link_;
  ChunkPool pool_;  // before entries_: cursors give their chunks back as they go
  std::vector<Entry> entries_;
  int32_t depth_ = 0;
  Value lastStatus_ = Value::integer(0);
};

}  // namespace tirvane::tsql
