// What the module's services share: counted references, atoms made once,
// the document model's tables and the module's own failures.
#pragma once

#include <cstdint>
#include <string>

#include "ZUVI/TableClient.h"
#include "ZUVI/Wrappers.h"
#include "service-common/service_object.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"

namespace controller_logic {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

using AnnotW = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

inline constexpr uint32_t kNoAtom = 0xFFFFFFFFu;

// The atom of a name, or kNoAtom while the atom table cannot answer.
uint32_t AtomOf(const char* name);

// A document-model function; its result is kMissingFunction when the table
// lacks it.
inline constexpr int32_t kMissingFunction = SOResult::kNotPresent;
template <class Proc, class... A>
int32_t TableCall(void** table, int slot, A... args) {
  auto fn = ZUVI::_Detail::TableFunction<Proc>(table, slot);
  if (!fn) return kMissingFunction;
  return fn(args...);
}

#define CL_PD(Name, ...) ::controller_logic::TableCall<Name##_Proc>(g_DocmodelHFT, Name##_Slot, __VA_ARGS__)
#define CL_PDE(Name, ...) ::controller_logic::TableCall<Name##_Proc>(g_PDEReadHFT, Name##_Slot, __VA_ARGS__)

// Code 2 "Not initialized" of the named function.
[[noreturn]] void ThrowNotInitialized(const char* function);

// A service object as one of its interfaces, with one more reference.
template <class I>
Ptr<I> As(const Ptr<ServiceObject>& object) {
  return Ptr<I>(static_cast<I*>(object.get()));
}

}  // namespace controller_logic
