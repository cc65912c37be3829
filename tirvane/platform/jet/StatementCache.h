// The prepared statements of one connection, keyed by statement shape (the
// dialect text with its literals taken out) and found by the shape's hash,
// least recently used dropped first, so that a repeated statement is
// translated and prepared only once.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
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
  CachedStatement* find(std::string_view key, uint64_t hash);
  // Takes ownership of entry.stmt; may finalize the least recently used one.
  CachedStatement* insert(std::string_view key, uint64_t hash, CachedStatement entry);
  // Finalizes every statement (after a change of the tables' definitions).
  void clear();
  size_t size() const { return map_.size(); }
  // Changes whenever a statement is finalized: a CachedStatement* kept by a
  // caller stays valid while the generation it was found in lasts.
  uint64_t generation() const { return generation_; }

 private:
  // A key and its hash; the map's keys view the strings kept in order_.
  struct KeyRef {
    std::string_view text;
    uint64_t hash;
    bool operator==(const KeyRef& other) const { return hash == other.hash && text == other.text; }
  };
  struct KeyHash {
    size_t operator()(const KeyRef& k) const { return static_cast<size_t>(k.hash); }
  };
  struct Item {
    std::string key;
    uint64_t hash;
    CachedStatement statement;
  };
  size_t capacity_;
  uint64_t generation_ = 0;
  std::list<Item> order_;  // most recently used first
  std::unordered_map<KeyRef, std::list<Item>::iterator, KeyHash> map_;
};

}  // namespace tirvane::jet
