// What the selection and the provider share inside the module.
#pragma once

#include "ZUVI/TableClient.h"
#include "ZUVI/Wrappers.h"
#include "service-common/so_result.h"

namespace markup {

// Code 2 "Not initialized" of the named function.
[[noreturn]] void ThrowNotInitialized(const char* function);

// A function of the document model's content read table; 1 when the table
// lacks it.
template <class Proc, class... A>
int32_t ReadCall(int slot, A... args) {
  auto fn = ZUVI::_Detail::TableFunction<Proc>(g_PDEReadHFT, slot);
  return fn ? fn(args...) : SOResult::kNotPresent;
}

}  // namespace markup

#define MARKUP_PDE(Name, ...) ::markup::ReadCall<Name##_Proc>(Name##_Slot, __VA_ARGS__)
