// Calls into the document model's tables from the page renderer. A missing
// table or slot counts as a failed read: the caller keeps its default.
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include "ZUVI/Wrappers.h"

namespace pdview::calls {

inline constexpr int32_t kMissing = 1;

template <class Proc, class... A>
int32_t Call(void** table, int slot, A&&... args) {
  auto fn = ZUVI::_Detail::TableFunction<Proc>(table, slot);
  if (!fn) return kMissing;
  return fn(std::forward<A>(args)...);
}

// The pointee type of an out parameter in position N of a table function,
// so that a caller follows the table's declaration as it stands.
template <class Proc, int N>
struct OutArg;
template <class R, class... A, int N>
struct OutArg<R (*)(A...), N> {
  using type = std::remove_pointer_t<std::tuple_element_t<N, std::tuple<A...>>>;
};

}  // namespace pdview::calls

#define PDE_CALL(Name, ...) \
  ::pdview::calls::Call<Name##_Proc>(g_PDEReadHFT, Name##_Slot __VA_OPT__(, ) __VA_ARGS__)
#define PD_CALL(Name, ...) \
  ::pdview::calls::Call<Name##_Proc>(g_DocmodelHFT, Name##_Slot __VA_OPT__(, ) __VA_ARGS__)
