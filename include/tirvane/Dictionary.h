// A keyed dictionary that keeps insertion order: adding a key that is already
// there raises error 457; keys compare exactly or, on request, ignoring case.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tirvane/Error.h"

namespace tirvane {

template <class V>
class Dictionary {
 public:
  explicit Dictionary(bool ignoreCase = false) : ignoreCase_(ignoreCase) {}

  void Add(const std::string& key, V value) {
    auto [it, inserted] = index_.try_emplace(fold(key), entries_.size());
    if (!inserted) raiseError(errnum::kKeyAlreadyExists, "This key is already associated with an element of this collection");
    entries_.emplace_back(key, std::move(value));
  }

  bool Exists(const std::string& key) const { return index_.count(fold(key)) != 0; }

  // Item(key): raises 9 when the key is absent (reading never adds it).
  const V& Item(const std::string& key) const { return entries_[position(key)].second; }
  V& Item(const std::string& key) { return entries_[position(key)].second; }

  // Sets the value of a key, adding it at the end when absent.
  void Set(const std::string& key, V value) {
    auto it = index_.find(fold(key));
    if (it == index_.end()) {
      Add(key, std::move(value));
    } else {
      entries_[it->second].second = std::move(value);
    }
  }

  const V* Find(const std::string& key) const {
    auto it = index_.find(fold(key));
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  V* Find(const std::string& key) {
    auto it = index_.find(fold(key));
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }

  void Remove(const std::string& key) {
    const size_t pos = position(key);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
    index_.erase(fold(key));
    for (auto& [k, i] : index_)
      if (i > pos) --i;
  }

  void RemoveAll() {
    entries_.clear();
    index_.clear();
  }

  size_t Count() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Entries in insertion order (key as first added, value).
  const std::vector<std::pair<std::string, V>>& entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::string fold(const std::string& key) const {
    if (!ignoreCase_) return key;
    std::string k = key;
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return k;
  }
  size_t position(const std::string& key) const {
    auto it = index_.find(fold(key));
    if (it == index_.end()) raiseError(errnum::kSubscriptOutOfRange, "Subscript out of range");
    return it->second;
  }

  bool ignoreCase_;
  std::vector<std::pair<std::string, V>> entries_;
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace tirvane
