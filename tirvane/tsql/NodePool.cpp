// Blocks of nodes: cut in order, counted, freed with their last node.
#include "tsql/NodePool.h"

#include <sanitizer/asan_interface.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace tirvane::tsql {

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;
constexpr std::size_t kAlign = 16;
constexpr std::size_t kLargest = 2048;  // a larger node comes from the heap

struct alignas(kAlign) Block {
  // The nodes cut from the block, plus one while it is a thread's current block.
  std::atomic<int64_t> live{1};
};

// Emptied blocks kept for the next parse: a block of this alignment costs the
// system a mapping of its own, which took more time than the parse itself.
class Spares {
 public:
  static constexpr std::size_t kKept = 32;

  Spares() { blocks_.reserve(kKept); }

  // A block whose bytes are all poisoned for the address checker.
  void* take() {
    {
      std::lock_guard lock(mutex_);
      if (!blocks_.empty()) {
        void* b = blocks_.back();
        blocks_.pop_back();
        return b;
      }
    }
    void* memory = std::aligned_alloc(kBlockSize, kBlockSize);
    if (!memory) throw std::bad_alloc();
    ASAN_POISON_MEMORY_REGION(memory, kBlockSize);
    return memory;
  }
  void give(void* b) noexcept {
    {
      std::lock_guard lock(mutex_);
      if (blocks_.size() < kKept) {
        blocks_.push_back(b);
        return;
      }
    }
    ASAN_UNPOISON_MEMORY_REGION(b, kBlockSize);
    std::free(b);
  }

 private:
  std::mutex mutex_;
  std::vector<void*> blocks_;
};

Spares& spares() {
  static Spares* s = new Spares;  // never destroyed: nodes may be freed during exit
  return *s;
}

void release(Block* b) noexcept {
  if (b->live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  b->~Block();
  ASAN_POISON_MEMORY_REGION(b, kBlockSize);
  spares().give(b);
}

// Each thread cuts from a block of its own, so that cutting takes no lock.
class Cutter {
 public:
  Cutter() = default;
  Cutter(const Cutter&) = delete;
  Cutter& operator=(const Cutter&) = delete;
  ~Cutter() {
    if (current_) release(current_);
  }

  void* cut(std::size_t size) {
    size = (size + kAlign - 1) & ~(kAlign - 1);
    if (!current_ || used_ + size > kBlockSize) fresh();
    char* p = reinterpret_cast<char*>(current_) + used_;
    used_ += size;
    current_->live.fetch_add(1, std::memory_order_relaxed);
    ASAN_UNPOISON_MEMORY_REGION(p, size);
    return p;
  }

 private:
  void fresh() {
    void* memory = spares().take();
    ASAN_UNPOISON_MEMORY_REGION(memory, sizeof(Block));
    if (current_) release(current_);
    current_ = new (memory) Block;
    used_ = sizeof(Block);
  }

  Block* current_ = nullptr;
  std::size_t used_ = 0;
};

thread_local Cutter cutter;

}  // namespace

void* PooledNode::operator new(std::size_t size) {
  if (size > kLargest) return ::operator new(size);
  return cutter.cut(size);
}

void PooledNode::operator delete(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (size > kLargest) {
    ::operator delete(p);
    return;
  }
  ASAN_POISON_MEMORY_REGION(p, (size + kAlign - 1) & ~(kAlign - 1));
  release(reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(p) & ~(kBlockSize - 1)));
}

}  // namespace tirvane::tsql
