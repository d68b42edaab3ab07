// What the module's services share: counted references, atoms made once,
// the document model's tables and the module's own failures.
#pragma once

#include <cstdint>
#include <string>

#include "ZUVI/TableClient.h"
#include "ZUVI/TryCall.h"
#include "ZUVI/Wrappers.h"
#include "service-common/service_object.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"

namespace controller_logic {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

using AnnotW = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

inline constexpr uint32_t kNoAtom = 0xFFFFFFFFu;

// The atom of a name, or kNoAtom while the atom table cannot answer.
using SL::AtomOf;

// Code 2 "Not initialized" of the named function.
[[noreturn]] void ThrowNotInitialized(const char* function);

// A service object as one of its interfaces, with one more reference.
template <class I>
Ptr<I> As(const Ptr<ServiceObject>& object) {
  return Ptr<I>(static_cast<I*>(object.get()));
}

}  // namespace controller_logic
