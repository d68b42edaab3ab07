// What the page renderer reads from the document model's table declarations.
// Its calls go through ZUVI_TRY_READ and ZUVI_TRY_DOC: a missing table or
// slot counts as a failed read and the caller keeps its default.
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include "ZUVI/TryCall.h"
#include "ZUVI/Wrappers.h"

namespace pdview::calls {

// The pointee type of an out parameter in position N of a table function,
// so that a caller follows the table's declaration as it stands.
template <class Proc, int N>
struct OutArg;
template <class R, class... A, int N>
struct OutArg<R (*)(A...), N> {
  using type = std::remove_pointer_t<std::tuple_element_t<N, std::tuple<A...>>>;
};

}  // namespace pdview::calls
