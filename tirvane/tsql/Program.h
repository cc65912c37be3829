// What the compiler makes of a procedure or batch: variable slots, and a tree
// of steps mirroring the statements, each query or data change compiled to
// one SQLite statement whose parameters are slots. The runtime walks it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tsql/Ast.h"
#include "tsql/SqlType.h"

namespace tirvane::tsql {

// Slots of the values every frame has, before the declared variables.
enum GlobalSlot : int32_t {
  kRowCount,      // @@ROWCOUNT
  kIdentity,      // @@IDENTITY
  kScopeIdentity, // SCOPE_IDENTITY()
  kError,         // @@ERROR
  kFetchStatus,   // @@FETCH_STATUS
  kNestLevel,     // @@NESTLEVEL
  kCursorRow,     // rowid of the row a WHERE CURRENT OF changes
  kGlobalSlots,
};

struct Slot {
  std::string name;  // "@x" as declared
  SqlType type;
  bool output = false;  // OUTPUT parameter
  std::string table;    // a table variable: the name of its table in the connection's temporary storage
};

struct ResultColumn {
  std::string name;
  SqlType type;
  std::string baseTable, baseColumn;
};

// One SQLite statement: its text, the slot bound to each ?N, and what its rows mean.
struct CompiledQuery {
  std::string sql;
  std::vector<int32_t> params;         // slot of ?1, ?2, ...
  std::vector<ResultColumn> columns;   // rows the caller receives (or assignments read)
  std::vector<int32_t> assignTo;       // SELECT @a = ...: the slot of each column
  // Variables a statement reads and assigns row by row (SELECT @s = @s + x, UPDATE ... SET @v = ...):
  // the slot of each running value that tsql_running(k) reads and tsql_assign(k, v) sets.
  std::vector<int32_t> running;
  bool returnsRows = false;            // a result set for the caller
  bool setsIdentity = false;           // an INSERT into a table with an identity column
  std::string keyTable;                // a cursor's query: the table whose rowid ends each row
  sqlite3_stmt* stmt = nullptr;        // prepared on first use, owned

  CompiledQuery() = default;
  CompiledQuery(const CompiledQuery&) = delete;
  CompiledQuery& operator=(const CompiledQuery&) = delete;
  ~CompiledQuery() { sqlite3_finalize(stmt); }
};

// A statement ready to run: the node of the tree and what was compiled for it.
struct Step {
  const Stmt* stmt = nullptr;
  std::unique_ptr<CompiledQuery> query;  // the statement's query, or the value/condition it evaluates
  std::vector<int32_t> targets;          // slots assigned (SET, DECLARE initial values, EXEC OUTPUT arguments)
  std::vector<std::unique_ptr<CompiledQuery>> values;  // values a statement needs (EXEC arguments, RAISERROR's)
  std::vector<Step> body;                // Block, While body, If then
  std::vector<Step> otherwise;           // If else
  std::string definition;                // a definition run by the file's own definition path
  int64_t catalogVersion = -1;           // catalog the query was compiled against
};

}  // namespace tirvane::tsql
