// LRU cache of prepared statements.
#include "platform/jet/StatementCache.h"

namespace tirvane::jet {

CachedStatement* StatementCache::find(const std::string& key) {
  auto it = map_.find(key);
  if (it == map_.end()) return nullptr;
  if (it->second != order_.begin()) order_.splice(order_.begin(), order_, it->second);
  return &it->second->second;
}

CachedStatement* StatementCache::insert(const std::string& key, CachedStatement entry) {
  if (auto it = map_.find(key); it != map_.end()) {
    sqlite3_finalize(it->second->second.stmt);
    order_.erase(it->second);
    map_.erase(it);
  }
  while (!order_.empty() && map_.size() >= capacity_) {
    sqlite3_finalize(order_.back().second.stmt);
    map_.erase(order_.back().first);
    order_.pop_back();
  }
  order_.emplace_front(key, std::move(entry));
  map_.emplace(key, order_.begin());
  return &order_.front().second;
}

void StatementCache::clear() {
  for (Item& item : order_) sqlite3_finalize(item.second.stmt);
  order_.clear();
  map_.clear();
}

}  // namespace tirvane::jet
