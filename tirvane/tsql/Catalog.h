// What the compiler knows of the database file: its tables and views, their
// columns with SQL Server types, identity and NOT NULL columns, read from
// SQLite's schema once and kept until the schema version changes.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tsql/SqlType.h"

namespace tirvane::tsql {

struct ColumnInfo {
  std::string name;  // as declared
  std::string quoted;  // the name as SQLite text writes it
  SqlType type;
  bool notNull = false;
  bool identity = false;  // the rowid alias of an identity column
  std::string defaultSql;  // SQLite text of its default as the file stores it; empty when none
};

struct TableInfo {
  std::string name;     // as declared
  std::string schema;   // "main" or "temp"
  bool view = false;
  bool open = false;  // a table the checker does not know: any column name is taken
  std::vector<ColumnInfo> columns;
  const ColumnInfo* column(std::string_view name) const;  // letter case ignored
  int identityColumn() const;                              // index, or -1
};

// Upper-cases ASCII letters: the key of names that ignore letter case.
std::string upperName(std::string_view name);
bool sameName(std::string_view a, std::string_view b);
// Hashes and compares names as sameName does, so that a hash map finds a name as written.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const;
};
struct NameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return sameName(a, b); }
};

class Catalog {
 public:
  explicit Catalog(sqlite3* db) : db_(db) {}
  ~Catalog();
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  // The table or view of a name (letter case ignored); nullptr when absent.
  // Temporary tables (#name) are looked up in the temp schema.
  const TableInfo* table(std::string_view name);
  // Forgets what was read when the file's schema changed since; true when it did.
  bool refresh();
  void clear();
  // What compiled statements depend on: the schema, the functions they call and IDENTITY_INSERT.
  int64_t version() const { return version_ + (otherChanges_ << 44); }
  // A user-defined function was made, changed or dropped here.
  void functionsChanged() { ++otherChanges_; }
  // The table whose identity column takes explicit values (SET IDENTITY_INSERT), or "".
  const std::string& identityInsert() const { return identityInsert_; }
  void setIdentityInsert(std::string table) {
    identityInsert_ = std::move(table);
    ++otherChanges_;
  }
  // Unknown tables stand for tables made later, with any columns (for checking).
  void setOpen(bool open) { open_ = open; }

 private:
  sqlite3* db_;
  sqlite3_stmt* mainVersion_ = nullptr;  // kept prepared: asked on every call
  sqlite3_stmt* tempVersion_ = nullptr;
  int64_t version_ = -1;
  int64_t otherChanges_ = 0;
  std::string identityInsert_;
  bool open_ = false;
  std::unordered_map<std::string, std::unique_ptr<TableInfo>, NameHash, NameEqual> tables_;  // null entry: absent
};

}  // namespace tirvane::tsql
