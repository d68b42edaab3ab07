// A module's view of the document model's four function tables, filled when
// the module is loaded and cleared when it is unloaded.
#pragma once

#include <cstdint>

#include "ZUVI/ZUVI.h"

extern "C" {
// Exported by every module that calls the document model.
extern __attribute__((visibility("default"))) void** g_DocmodelHFT;
extern __attribute__((visibility("default"))) void** g_PDEReadHFT;
extern __attribute__((visibility("default"))) void** g_PDEWriteHFT;
extern __attribute__((visibility("default"))) void** g_AcroFormHFT;
}

namespace ZUVI {

// Fills the globals that are still empty; called when the module is loaded.
void InitializeTables();
// Empties the four globals; called when the module is unloaded.
void FinalizeTables();

namespace _Detail {

inline constexpr int kPDEElementReleaseSlot = PDEElementRelease_Slot;

struct PDEElementTraits {
  using Handle = _PDEElementRec*;
  // A missing table means the document model is gone: there is nothing to
  // release into, and a throwing destructor would end the process.
  static void Release(Handle h) {
    if (!h || !g_PDEReadHFT) return;
    auto release = reinterpret_cast<PDEElementRelease_Proc>(g_PDEReadHFT[kPDEElementReleaseSlot]);
    if (release) release(h);
  }
};

template <class H, class Traits>
class WrapperBase {
 public:
  WrapperBase() = default;
  // Takes over one counted handle.
  explicit WrapperBase(H handle) : handle_(handle) {}
  virtual ~WrapperBase() { Traits::Release(handle_); }
  WrapperBase(const WrapperBase&) = delete;
  WrapperBase& operator=(const WrapperBase&) = delete;

  H get() const { return handle_; }

 private:
  H handle_ = nullptr;
};

}  // namespace _Detail
}  // namespace ZUVI
