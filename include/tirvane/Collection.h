// An ordered collection numbered from 1, as the classic collection object:
// Item(i) outside 1..Count raises error 9.
#pragma once

#include <utility>
#include <vector>

#include "tirvane/Error.h"

namespace tirvane {

template <class T>
class Collection {
 public:
  void Add(T item) { items_.push_back(std::move(item)); }
  long Count() const { return static_cast<long>(items_.size()); }
  bool empty() const { return items_.empty(); }
  const T& Item(long index) const { return items_[checked(index)]; }
  T& Item(long index) { return items_[checked(index)]; }
  void Remove(long index) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(checked(index))); }
  void Clear() { items_.clear(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  size_t checked(long index) const {
    if (index < 1 || index > Count()) raiseError(errnum::kSubscriptOutOfRange, "Subscript out of range");
    return static_cast<size_t>(index - 1);
  }
  std::vector<T> items_;
};

}  // namespace tirvane
