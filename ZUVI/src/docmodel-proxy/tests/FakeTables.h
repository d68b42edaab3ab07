// Stand-in tables for the wrappers' tests: four arrays of the real tables'
// sizes, all slots null unless a test fills them, put in place of the
// module's globals for the life of the object. Handles are counted heap
// records, so an unbalanced wrapper shows as a wrong count or as a leak.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "ZUVI/TableClient.h"
#include "ZUVI/details/HFTServices.h"

namespace fake {

struct Handle {
  int refs = 1;
};

struct Counts {
  int acquires = 0;
  int releases = 0;
};
inline Counts g_counts;

template <class H>
H NewHandle() {
  return reinterpret_cast<H>(new Handle);
}
template <class H>
int Refs(H h) {
  return reinterpret_cast<Handle*>(h)->refs;
}
template <class H>
H Acquire(H h) {
  ++g_counts.acquires;
  if (h) ++reinterpret_cast<Handle*>(h)->refs;
  return h;
}
template <class H>
void Release(H h) {
  ++g_counts.releases;
  auto* rec = reinterpret_cast<Handle*>(h);
  if (rec && --rec->refs == 0) delete rec;
}

class Tables {
 public:
  Tables()
      : saved_{g_DocmodelHFT, g_PDEReadHFT, g_PDEWriteHFT, g_AcroFormHFT},
        doc_(ZUVI::kDocmodelTableSize, nullptr),
        read_(ZUVI::kPDEReadTableSize, nullptr),
        write_(ZUVI::kPDEWriteTableSize, nullptr),
        forms_(ZUVI::kAcroFormTableSize, nullptr) {
    g_DocmodelHFT = doc_.data();
    g_PDEReadHFT = read_.data();
    g_PDEWriteHFT = write_.data();
    g_AcroFormHFT = forms_.data();
    g_counts = {};
  }
  ~Tables() {
    g_DocmodelHFT = saved_[0];
    g_PDEReadHFT = saved_[1];
    g_PDEWriteHFT = saved_[2];
    g_AcroFormHFT = saved_[3];
  }
  Tables(const Tables&) = delete;
  Tables& operator=(const Tables&) = delete;

  // Puts fn into `slot` of the table that `global` points at now.
  template <class F>
  static void Set(void** global, int slot, F fn) {
    global[slot] = reinterpret_cast<void*>(fn);
  }
  static void Set(void** global, int slot, std::nullptr_t) { global[slot] = nullptr; }
  // The counting Acquire and Release of one handle kind, in its own slots.
  template <class Traits>
  static void Count() {
    using H = typename Traits::Handle;
    Set(*Traits::kTable, Traits::kAcquireSlot, &Acquire<H>);
    Set(*Traits::kTable, Traits::kReleaseSlot, &Release<H>);
  }

 private:
  void** saved_[4];
  std::vector<void*> doc_, read_, write_, forms_;
};

}  // namespace fake
