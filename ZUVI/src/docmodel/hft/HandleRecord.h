// The common base of every handle record of the C interface: a virtual
// destructor, an atomic reference count that starts at 1, and the identity of
// the model object the handle stands for (two records are equal when they
// stand for the same object).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "ZUVI/PDTypes.h"

namespace DazedIver {

class HandleRecord {
 public:
  HandleRecord() = default;
  virtual ~HandleRecord() = default;
  HandleRecord(const HandleRecord&) = delete;
  HandleRecord& operator=(const HandleRecord&) = delete;

  // Records live in the object pool: drawing a page asks for several
  // (items, their states, fonts and colours) for every phrase and path, each
  // released a moment later. The size deleted is the record's own, through
  // the virtual destructor.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

  void AddRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  // A reference only while one is still held: false once the record is on
  // its way to destruction.
  bool TryAddRef() {
    int32_t n = count_.load(std::memory_order_relaxed);
    while (n > 0)
      if (count_.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return true;
    return false;
  }
  // Deletes the record when the count reaches 0.
  void Release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) Destroy();
  }
  int32_t RefCount() const { return count_.load(std::memory_order_relaxed); }

  // The model object this handle stands for; a record with no shared object
  // stands for itself.
  virtual const void* ModelObject() const { return this; }

 protected:
  // Runs once the last reference is gone; a record that must not be
  // destroyed on the releasing thread hands itself elsewhere.
  virtual void Destroy() { delete this; }

 private:
  std::atomic<int32_t> count_{1};
};

template <class Rec>
Rec* AcquireHandle(Rec* handle) {
  if (handle) handle->AddRef();
  return handle;
}

template <class Rec>
void ReleaseHandle(Rec* handle) {
  if (handle) handle->Release();
}

template <class Rec>
bool HandlesEqual(const Rec* a, const Rec* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->ModelObject() == b->ModelObject();
}

}  // namespace DazedIver

// The document, page, annotation, action and destination records.
#include "hft/DocumentRecords.h"
// Contents, elements and the handles they hand out.
#include "hft/ContentRecords.h"
// Text states, items, blocks, character iterators and fonts.
#include "hft/TextRecords.h"
// Bookmarks, file specifications, optional-content groups and order nodes.
#include "hft/StructureRecords.h"
// Form fields and the field lists of reset-form actions.
#include "hft/FormRecords.h"
