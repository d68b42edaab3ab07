/*
 * Forwards singleton storage requests to functions found by name in the module that
 * AtomTableModuleHolder supplies. The lookup is repeated on every call; a missing module or
 * function gives 2, otherwise the function's own result is returned.
 */
#include <atomic>

#include "support-proxy/AtomSingletonHolder.h"

namespace SL::details {

namespace {
// A lookup by name carries no type, so F must match the exported function's real signature; the
// compiler cannot check it.
template <class F>
F Proc(const char* name) {
  auto module = AtomTableModuleHolder::Get();
  return module && module->IsLoaded() ? module->GetProcAs<F>(name) : nullptr;
}
}  // namespace

int SingletonStorageFront::IsAvailable() {
  auto fn = Proc<int (*)()>("__AtomTable_IsSingletonStaticDataStorageAvailable");
  return fn ? fn() : 2;
}

int SingletonStorageFront::Get(uint32_t id, uint32_t size, void** data) {
  auto fn = Proc<int (*)(uint32_t, uint32_t, void**)>("__AtomTable_GetSingletonStaticData");
  return fn ? fn(id, size, data) : 2;
}

int SingletonStorageFront::Create(uint32_t id, uint32_t size, SLSingletonCallback ctor, SLSingletonCallback dtor) {
  auto fn = Proc<int (*)(uint32_t, uint32_t, SLSingletonCallback, SLSingletonCallback)>(
      "__AtomTable_CreateSingletonStaticData");
  return fn ? fn(id, size, ctor, dtor) : 2;
}

// Sent while the module goes away: it must not load anything anew then.
int SingletonStorageFront::Notify(uint32_t id) {
  // Peek stands in for the Get used by Proc, and a null result here also ends in 2.
  auto module = AtomTableModuleHolder::Peek();
  auto fn = module ? module->GetProcAs<int (*)(uint32_t)>("__AtomTable_NotyfySingletonOnDestroyStaticData") : nullptr;
  return fn ? fn(id) : 2;
}

}  // namespace SL::details
