// Memory for the nodes of syntax trees. A parse makes thousands of small
// nodes that are made together and mostly freed together; they are cut in
// order from 64 KB blocks, and a block goes back when its last node is
// freed, whenever and on whichever thread that happens (a kept procedure's
// tree outlives its parse and may be freed elsewhere). A thread counts its
// frees in runs per block, so it may hold its last run until it frees in
// another block, cuts a new one, or ends.
#pragma once

#include <cstddef>

namespace tirvane::tsql {

// Base of the node types: their new and delete go through the blocks.
struct PooledNode {
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;
};

// Allocator of the vectors inside nodes (children, name parts): they come
// and go with their nodes, from the same blocks.
template <class T>
struct NodeAllocator {
  using value_type = T;
  NodeAllocator() = default;
  template <class U>
  NodeAllocator(const NodeAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(PooledNode::operator new(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { PooledNode::operator delete(p, n * sizeof(T)); }
  friend bool operator==(const NodeAllocator&, const NodeAllocator&) { return true; }
};

}  // namespace tirvane::tsql
