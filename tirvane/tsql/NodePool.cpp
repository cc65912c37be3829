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

// Held by a block while it is a thread's current block, so that cutting a
// node needs no atomic count: the nodes cut are counted once, when it retires.
constexpr int64_t kCurrent = int64_t{1} << 40;

struct alignas(kAlign) Block {
  std::atomic<int64_t> live{kCurrent};  // kCurrent while current, less the nodes freed since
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

// Takes n from the block's count; the last one gives the block back.
void release(Block* b, int64_t n) noexcept {
  if (b->live.fetch_sub(n, std::memory_order_acq_rel) != n) return;
  b->~Block();
  ASAN_POISON_MEMORY_REGION(b, kBlockSize);
  spares().give(b);
}

// The thread's current block. Plain thread-local data keeps the cut cheap;
// the Retirer below, made with the thread's first block, gives it back.
struct Cutter {
  Block* current;
  std::size_t used;
  int64_t cut;  // nodes cut from current
  // Nodes freed on this thread and not yet taken from their block's count:
  // a tree is freed in runs of nodes of one block, counted once per run.
  Block* freedFrom;
  int64_t freed;
  bool exiting;  // the thread is ending: nodes are counted as they are freed

  void retire() noexcept {
    if (current) release(current, kCurrent - cut);
    current = nullptr;
  }
  void flush() noexcept {
    if (freedFrom) release(freedFrom, freed);
    freedFrom = nullptr;
  }
};

thread_local Cutter cutter{nullptr, 0, 0, nullptr, 0, false};

struct Retirer {
  ~Retirer() {
    cutter.flush();
    cutter.retire();
    cutter.exiting = true;
  }
};

thread_local Retirer retirer;

void drop(Block* b) noexcept {
  if (b == cutter.freedFrom) {
    ++cutter.freed;
    return;
  }
  cutter.flush();
  if (cutter.exiting) {
    release(b, 1);
    return;
  }
  [[maybe_unused]] Retirer* made = &retirer;  // a thread that only frees nodes flushes them at its end too
  cutter.freedFrom = b;
  cutter.freed = 1;
}

void fresh() {
  [[maybe_unused]] Retirer* made = &retirer;  // first use makes it, for the thread's end
  cutter.flush();  // a block emptied by the last frees is the one taken next
  void* memory = spares().take();
  ASAN_UNPOISON_MEMORY_REGION(memory, sizeof(Block));
  cutter.retire();
  cutter.current = new (memory) Block;
  cutter.used = sizeof(Block);
  cutter.cut = 0;
}

void* cut(std::size_t size) {
  size = (size + kAlign - 1) & ~(kAlign - 1);
  if (!cutter.current || cutter.used + size > kBlockSize) fresh();
  char* p = reinterpret_cast<char*>(cutter.current) + cutter.used;
  cutter.used += size;
  ++cutter.cut;
  ASAN_UNPOISON_MEMORY_REGION(p, size);
  return p;
}

}  // namespace

void* PooledNode::operator new(std::size_t size) {
  if (size > kLargest) return ::operator new(size);
  return cut(size);
}

void PooledNode::operator delete(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (size > kLargest) {
    ::operator delete(p);
    return;
  }
  ASAN_POISON_MEMORY_REGION(p, (size + kAlign - 1) & ~(kAlign - 1));
  drop(reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(p) & ~(kBlockSize - 1)));
}

}  // namespace tirvane::tsql
