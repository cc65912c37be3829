// The prepared statements of one connection, keyed by statement shape (the
// dialect text with its literals taken out), least recently used dropped
// first, so that a repeated statement is translated and prepared only once.
#pragma once

#include <sqlite3.h>

#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/jet/JetTranslator.h"
#include "tirvane/Recordset.h"

namespace tirvane::jet {

struct CachedStatement {
  sqlite3_stmt* stmt = nullptr;
  StatementKind kind = StatementKind::Query;
  // Column descriptions, read from the statement on its first run.
  bool fieldsReady = false;
  std::vector<FieldInfo> fields;
  std::string updateTable;
};

class StatementCache {
 public:
  explicit StatementCache(size_t capacity = 256) : capacity_(capacity) {}
  ~StatementCache() { clear(); }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The statement of a key, made the most recently used; nullptr when absent.
  CachedStatement* find(const std::string& key);
  // Takes ownership of entry.stmt; may finalize the least recently used one.
  CachedStatement* insert(const std::string& key, CachedStatement entry);
  // Finalizes every statement (after a change of the tables' definitions).
  void clear();
  size_t size() const { return map_.size(); }

 private:
  using Item = std::pair<std::string, CachedStatement>;
  size_t capacity_;
  std::list<Item> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Item>::iterator> map_;
};

}  // namespace tirvane::jet
