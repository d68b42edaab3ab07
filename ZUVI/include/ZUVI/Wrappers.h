// Counted owners of document-model handles. Each handle kind names the
// Acquire and Release functions of its table in a traits class; the slots are
// checked against the tables' declaration lists when this header compiles, so
// a slot that moves breaks the build instead of calling the wrong function.
#pragma once

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "ZUVI/ZUVI.h"

extern "C" {
// Exported by every module that calls the document model.
extern __attribute__((visibility("default"))) void** g_DocmodelHFT;
extern __attribute__((visibility("default"))) void** g_PDEReadHFT;
extern __attribute__((visibility("default"))) void** g_PDEWriteHFT;
extern __attribute__((visibility("default"))) void** g_AcroFormHFT;
}

namespace ZUVI {
namespace _Detail {

// The function in `slot` of the table behind `table`, or null while the
// module has no such table (before binding, after unloading, or when the
// service did not hand one out).
template <class Proc>
inline Proc TableFunction(void** table, int slot) {
  return table ? reinterpret_cast<Proc>(table[slot]) : nullptr;
}

}  // namespace _Detail

// The function in `slot` of `table`, typed by its declaration; raises
// std::runtime_error naming it while the module has no such table or the
// slot is empty, so that a call never jumps through a null pointer.
template <class Proc>
inline Proc TableCall(void** table, int slot, const char* name) {
  if (Proc fn = _Detail::TableFunction<Proc>(table, slot)) return fn;
  throw std::runtime_error(std::string("the document model has no ") + name);
}

namespace _Detail {

template <class H, void*** Table, int AcquireSlot, class AcquireProc, int ReleaseSlot, class ReleaseProc>
struct HandleTraits {
  using Handle = H;
  static constexpr void*** kTable = Table;
  static constexpr int kAcquireSlot = AcquireSlot;
  static constexpr int kReleaseSlot = ReleaseSlot;

  // Without a table there is no document model to count in: the handle is
  // left as it is. A wrapper's destructor must never fail.
  static void Acquire(H handle) noexcept {
    if (auto fn = TableFunction<AcquireProc>(*Table, AcquireSlot)) fn(handle);
  }
  static void Release(H handle) noexcept {
    if (auto fn = TableFunction<ReleaseProc>(*Table, ReleaseSlot)) fn(handle);
  }
};

#define ZUVI_HANDLE_TRAITS(Traits, Rec, table, Acq, acqSlot, Rel, relSlot)                                         \
  static_assert(Acq##_Slot == (acqSlot), #Acq " must be slot " #acqSlot);                                          \
  static_assert(Rel##_Slot == (relSlot), #Rel " must be slot " #relSlot);                                          \
  static_assert(std::is_same_v<Acq##_Proc, Rec* (*)(Rec*)>, #Acq " must take and return the handle");             \
  static_assert(std::is_same_v<Rel##_Proc, void (*)(Rec*)>, #Rel " must take the handle and return nothing");     \
  struct Traits : HandleTraits<Rec*, &table, Acq##_Slot, Acq##_Proc, Rel##_Slot, Rel##_Proc> {};

ZUVI_HANDLE_TRAITS(PDPageTraits, _PDPageRec, g_DocmodelHFT, PDPageAcquire, 63, PDPageRelease, 64)
ZUVI_HANDLE_TRAITS(PDAnnotTraits, _PDAnnotRec, g_DocmodelHFT, PDAnnotAcquire, 92, PDAnnotRelease, 93)
ZUVI_HANDLE_TRAITS(PDBookmarkTraits, _PDBookmarkRec, g_DocmodelHFT, PDBookmarkAcquire, 191, PDBookmarkRelease, 192)
ZUVI_HANDLE_TRAITS(PDActionTraits, _PDActionRec, g_DocmodelHFT, PDActionAcquire, 222, PDActionRelease, 223)
ZUVI_HANDLE_TRAITS(PDDestinationTraits, _PDDestRec, g_DocmodelHFT, PDDestAcquire, 268, PDDestRelease, 269)
ZUVI_HANDLE_TRAITS(PDFileSpecTraits, _PDFileSpecRec, g_DocmodelHFT, PDFileSpecAcquire, 284, PDFileSpecRelease, 285)
ZUVI_HANDLE_TRAITS(PDOCConfigTraits, _PDOCConfigRec, g_DocmodelHFT, PDOCConfigAcquire, 298, PDOCConfigRelease, 299)
ZUVI_HANDLE_TRAITS(PDOCMDTraits, _PDOCMDRec, g_DocmodelHFT, PDOCMDAcquire, 317, PDOCMDRelease, 318)
ZUVI_HANDLE_TRAITS(PDEContentTraits, _PDEContentRec, g_PDEReadHFT, PDEContentAcquire, 3, PDEContentRelease, 4)
ZUVI_HANDLE_TRAITS(PDEElementTraits, _PDEElementRec, g_PDEReadHFT, PDEElementAcquire, 7, PDEElementRelease, 8)
ZUVI_HANDLE_TRAITS(PDEFunctionTraits, _PDEFunctionRec, g_PDEReadHFT, PDEFunctionAcquire, 23, PDEFunctionRelease, 24)
ZUVI_HANDLE_TRAITS(PDESoftMaskTraits, _PDESoftMaskRec, g_PDEReadHFT, PDESoftMaskAcquire, 28, PDESoftMaskRelease, 29)
ZUVI_HANDLE_TRAITS(PDEGStateTraits, _PDEGStateRec, g_PDEReadHFT, PDEGStateAcquire, 34, PDEGStateRelease, 35)
ZUVI_HANDLE_TRAITS(PDEClipTraits, _PDEClipRec, g_PDEReadHFT, PDEClipAcquire, 57, PDEClipRelease, 58)
ZUVI_HANDLE_TRAITS(PDETextStateTraits, _PDETextStateRec, g_PDEReadHFT, PDETextStateAcquire, 64, PDETextStateRelease,
                   65)
ZUVI_HANDLE_TRAITS(PDETextItemTraits, _PDETextItemRec, g_PDEReadHFT, PDETextItemAcquire, 78, PDETextItemRelease, 79)
ZUVI_HANDLE_TRAITS(PDETextBlockTraits, _PDETextBlockRec, g_PDEReadHFT, PDETextBlockAcquire, 100, PDETextBlockRelease,
                   101)
ZUVI_HANDLE_TRAITS(PDECharIteratorTraits, _PDECharIteratorRec, g_PDEReadHFT, PDECharIteratorAcquire, 127,
                   PDECharIteratorRelease, 128)
ZUVI_HANDLE_TRAITS(PDEColorSpaceTraits, _PDEColorSpaceRec, g_PDEReadHFT, PDEColorSpaceAcquire, 151,
                   PDEColorSpaceRelease, 152)
ZUVI_HANDLE_TRAITS(PDEColorTraits, _PDEColorRec, g_PDEReadHFT, PDEColorAcquire, 163, PDEColorRelease, 164)
ZUVI_HANDLE_TRAITS(PDEPatternTraits, _PDEPatternRec, g_PDEReadHFT, PDEPatternAcquire, 171, PDEPatternRelease, 172)
ZUVI_HANDLE_TRAITS(PDEShadingTraits, _PDEShadingRec, g_PDEReadHFT, PDEShadingAcquire, 184, PDEShadingRelease, 185)
ZUVI_HANDLE_TRAITS(PDEXObjectTraits, _PDEXObjectRec, g_PDEReadHFT, PDEXObjectAcquire, 222, PDEXObjectRelease, 223)
ZUVI_HANDLE_TRAITS(PDEXGroupTraits, _PDEXGroupRec, g_PDEReadHFT, PDEXGroupAcquire, 231, PDEXGroupRelease, 232)
ZUVI_HANDLE_TRAITS(PDEFontTraits, _PDEFontRec, g_PDEReadHFT, PDEFontAcquire, 250, PDEFontRelease, 251)
ZUVI_HANDLE_TRAITS(AFPDFieldTraits, _AFPDFieldRec, g_AcroFormHFT, AFPDFieldAcquire, 96, AFPDFieldRelease, 97)

#undef ZUVI_HANDLE_TRAITS

// The owner of one counted handle (null: empty). Copies share the handle
// with one more reference; moves pass the reference on.
template <class H, class Traits>
class WrapperBase {
 public:
  using Handle = H;

  WrapperBase() = default;
  // With takeOver the wrapper adopts the caller's reference (a handle a table
  // function has just returned); otherwise it adds one of its own.
  WrapperBase(H handle, bool takeOver) : handle_(handle) {
    if (handle_ && !takeOver) Traits::Acquire(handle_);
  }
  WrapperBase(const WrapperBase& other) : handle_(other.handle_) {
    if (handle_) Traits::Acquire(handle_);
  }
  WrapperBase(WrapperBase&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  WrapperBase& operator=(const WrapperBase& other) {
    reset(other.handle_, false);
    return *this;
  }
  WrapperBase& operator=(WrapperBase&& other) noexcept {
    if (this != &other) {
      H old = std::exchange(handle_, std::exchange(other.handle_, nullptr));
      if (old) Traits::Release(old);
    }
    return *this;
  }
  virtual ~WrapperBase() {
    if (handle_) Traits::Release(handle_);
  }

  // Holding the handle already changes nothing (its reference stays the one
  // this wrapper owns, whatever takeOver says).
  void reset(H handle = nullptr, bool takeOver = false) {
    if (handle == handle_) return;
    if (handle_) Traits::Release(handle_);
    handle_ = handle;
    if (handle_ && !takeOver) Traits::Acquire(handle_);
  }
  // The raw handle; the count is not touched.
  H get() const { return handle_; }
  H getHandle() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  H handle_ = nullptr;
};

}  // namespace _Detail
}  // namespace ZUVI

// A function of one of the four tables by its declared name, as TableCall
// finds it: ZUVI_DOC(PDDocGetNumPages)(doc).
#define ZUVI_DOC(Name) ::ZUVI::TableCall<Name##_Proc>(g_DocmodelHFT, Name##_Slot, #Name)
#define ZUVI_READ(Name) ::ZUVI::TableCall<Name##_Proc>(g_PDEReadHFT, Name##_Slot, #Name)
#define ZUVI_WRITE(Name) ::ZUVI::TableCall<Name##_Proc>(g_PDEWriteHFT, Name##_Slot, #Name)
#define ZUVI_FORMS(Name) ::ZUVI::TableCall<Name##_Proc>(g_AcroFormHFT, Name##_Slot, #Name)
