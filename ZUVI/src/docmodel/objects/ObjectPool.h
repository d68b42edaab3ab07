// Small blocks for the PDF objects of the model. A loaded file holds millions
// of objects of 16 to 64 bytes; the general allocator adds a header to each
// and rounds it up, which costs about a quarter of a loaded file's memory and
// much of the time spent reading and tearing down object graphs. The page
// content (phrases, colours, drawn elements) and the handles the C interface
// hands out for each of them are made and freed by the thousand for every
// page drawn; freed in bulk at unload, the general allocator spends its time
// merging their chunks. Blocks come in size classes of 8 bytes, carved from
// slabs; each thread keeps its own free lists, so taking and giving back a
// block takes no lock. A block may be given back on another thread than the
// one that took it.
//
// Freed blocks stay in the pool for the next objects; slabs are never given
// back to the system, but the pages of their blocks can be (GiveBackFreePages).
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace Core {

class ObjectPool {
 public:
  // Blocks above this size come from the general allocator.
  static constexpr size_t kLargestBlock = 512;

  // Never null; throws std::bad_alloc.
  static void* Allocate(size_t size);
  // size: as passed to Allocate.
  static void Free(void* block, size_t size) noexcept;

  // Gives the system back the memory pages that hold only free blocks of
  // the shared lists and of the calling thread's own; the blocks stay the
  // pool's and are faulted in again when they are next taken. The other
  // threads' lists are left alone. Walks every such free block once: for a
  // thread that purges, not for a drawing one. Returns the bytes given back.
  static size_t GiveBackFreePages() noexcept;

  // For the operator new and delete of the model's objects: a block of the
  // pool, except under a sanitizer, which tracks a block only when it is one
  // of its own (reuse in a pool would hide a use after free, and slabs would
  // hide leaks).
  static void* New(size_t size);
  static void Delete(void* block, size_t size) noexcept;
};

// For std::allocate_shared and containers: the object and its control block
// in one block of the pool (New and Delete, so sanitizers still see them).
// Blocks are aligned to 8 bytes only.
template <class T>
struct PoolAllocator {
  static_assert(alignof(T) <= 8, "pool blocks are aligned to 8 bytes");
  using value_type = T;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(ObjectPool::New(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { ObjectPool::Delete(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const {
    return true;
  }
};

// make_shared with the block from the pool.
template <class T, class... Args>
std::shared_ptr<T> MakePooled(Args&&... args) {
  return std::allocate_shared<T>(PoolAllocator<T>(), std::forward<Args>(args)...);
}

}  // namespace Core
