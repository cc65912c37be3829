// LRU cache of prepared statements.
#include "platform/jet/StatementCache.h"

namespace tirvane::jet {

// A hit moves its entry to the front as most recently used. splice keeps every list iterator held
// in map_ valid. The returned pointer stays valid until that entry is replaced, evicted or
// cleared.
CachedStatement* StatementCache::find(std::string_view key, uint64_t hash) {
  auto it = map_.find(KeyRef{key, hash});
  if (it == map_.end()) return nullptr;
  if (it->second != order_.begin()) order_.splice(order_.begin(), order_, it->second);
  return &it->second->statement;
}

// An existing entry with the same key is finalized and replaced. Then the back of order_ is
// evicted until there is room. generation_ grows with every finalize.
CachedStatement* StatementCache::insert(std::string_view key, uint64_t hash, CachedStatement entry) {
  if (auto it = map_.find(KeyRef{key, hash}); it != map_.end()) {
    ++generation_;
    sqlite3_finalize(it->second->statement.stmt);
    const auto item = it->second;
    map_.erase(it);
    order_.erase(item);
  }
  while (!order_.empty() && map_.size() >= capacity_) {
    const Item& last = order_.back();
    ++generation_;
    sqlite3_finalize(last.statement.stmt);
    map_.erase(KeyRef{last.key, last.hash});
    order_.pop_back();
  }
  order_.push_front(Item{std::string(key), hash, std::move(entry)});
  // The map's key views the string stored in the new list item, so the item must be pushed before
  // the map entry is made.
  map_.emplace(KeyRef{order_.front().key, hash}, order_.begin());
  return &order_.front().statement;
}

// Finalizes every cached statement and bumps generation_ once before emptying both containers.
void StatementCache::clear() {
  ++generation_;
  for (Item& item : order_) sqlite3_finalize(item.statement.stmt);
  order_.clear();
  map_.clear();
}

}  // namespace tirvane::jet
