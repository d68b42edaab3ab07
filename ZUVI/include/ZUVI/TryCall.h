// Calls through the four tables for callers that read a missing function as
// a failed call: such a caller keeps its default, as after any failed read.
// Every other caller names its function through ZUVI_DOC, ZUVI_READ,
// ZUVI_WRITE or ZUVI_FORMS, which raise an error naming it instead.
#pragma once

#include <cstdint>
#include <utility>

#include "ZUVI/Wrappers.h"

namespace ZUVI {

// What a call answers while its table or slot is missing.
inline constexpr int32_t kMissingSlot = 1;

// Calls the function in `slot` of `table`, or answers kMissingSlot while the
// module has no such table or the slot is empty.
template <class Proc, class... A>
inline int32_t TableCallOrMissing(void** table, int slot, A&&... args) {
  auto fn = _Detail::TableFunction<Proc>(table, slot);
  if (!fn) return kMissingSlot;
  return fn(std::forward<A>(args)...);
}

}  // namespace ZUVI

// ZUVI_TRY_DOC(PDDocGetPageLayout, doc, &layout): the call, or kMissingSlot.
#define ZUVI_TRY_DOC(Name, ...) \
  ::ZUVI::TableCallOrMissing<Name##_Proc>(g_DocmodelHFT, Name##_Slot __VA_OPT__(, ) __VA_ARGS__)
#define ZUVI_TRY_READ(Name, ...) \
  ::ZUVI::TableCallOrMissing<Name##_Proc>(g_PDEReadHFT, Name##_Slot __VA_OPT__(, ) __VA_ARGS__)
#define ZUVI_TRY_WRITE(Name, ...) \
  ::ZUVI::TableCallOrMissing<Name##_Proc>(g_PDEWriteHFT, Name##_Slot __VA_OPT__(, ) __VA_ARGS__)
#define ZUVI_TRY_FORMS(Name, ...) \
  ::ZUVI::TableCallOrMissing<Name##_Proc>(g_AcroFormHFT, Name##_Slot __VA_OPT__(, ) __VA_ARGS__)
