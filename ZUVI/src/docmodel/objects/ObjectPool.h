// Small blocks for the PDF objects of the model. A loaded file holds millions
// of objects of 16 to 64 bytes; the general allocator adds a header to each
// and rounds it up, which costs about a quarter of a loaded file's memory and
// much of the time spent reading and tearing down object graphs. Blocks come
// in size classes of 8 bytes, carved from slabs; each thread keeps its own
// free lists, so taking and giving back a block takes no lock. A block may be
// given back on another thread than the one that took it.
//
// Freed blocks stay in the pool for the next objects; slabs are never given
// back to the system.
#pragma once

#include <cstddef>

namespace Core {

class ObjectPool {
 public:
  // Blocks above this size come from the general allocator.
  static constexpr size_t kLargestBlock = 64;

  // Never null; throws std::bad_alloc.
  static void* Allocate(size_t size);
  // size: as passed to Allocate.
  static void Free(void* block, size_t size) noexcept;

  // For the operator new and delete of the model's objects: a block of the
  // pool, except under a sanitizer, which tracks a block only when it is one
  // of its own (reuse in a pool would hide a use after free, and slabs would
  // hide leaks).
  static void* New(size_t size);
  static void Delete(void* block, size_t size) noexcept;
};

}  // namespace Core
