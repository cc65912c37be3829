// Memory for the nodes of syntax trees. A parse makes thousands of small
// nodes that are made together and mostly freed together; they are cut in
// order from 64 KB blocks, and a block goes back to the system when its last
// node is freed, whenever and on whichever thread that happens (a kept
// procedure's tree outlives its parse and may be freed elsewhere).
#pragma once

#include <cstddef>

namespace tirvane::tsql {

// Base of the node types: their new and delete go through the blocks.
struct PooledNode {
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;
};

}  // namespace tirvane::tsql
