// Functions of groups that are not built yet: "not implemented", or no
// handle, and nothing touched.
#include <type_traits>

#include "hft/Functions.h"

namespace {
template <class R>
R NotBuiltAnswer() {
  if constexpr (std::is_void_v<R>) return;
  else if constexpr (std::is_pointer_v<R>) return nullptr;
  else if constexpr (std::is_same_v<R, bool>) return false;
  else return R(PDResultNotImplemented);
}
}  // namespace

#define ZUVI_NOT_BUILT(ret, name, params) \
  extern "C" ret name params { return NotBuiltAnswer<ret>(); }
#include "hft/NotBuilt.inc"
