/*
 * Each wrapper casts one atom-table export to the signature it expects and passes its answer back
 * unchanged, with no state kept between calls.
 */
#include "singleton_storage.h"

#include "support-proxy/dll_module.h"

namespace SODetails::SingletonStorage {
namespace {

// Only the name is looked up, so F has to match the export's true signature; a mismatch compiles
// and goes wrong at the call.
template <class F>
F Resolve(const char* name) {
  const auto module = AtomTableModuleHolder::Get();
  return module ? module->GetProcAs<F>(name) : nullptr;
}

}  // namespace

int IsAvailable() {
  auto fn = Resolve<int (*)()>("__AtomTable_IsSingletonStaticDataStorageAvailable");
  return fn ? fn() : 2;
}

int Get(uint32_t id, uint32_t size, void** data) {
  auto fn = Resolve<int (*)(uint32_t, uint32_t, void**)>("__AtomTable_GetSingletonStaticData");
  return fn ? fn(id, size, data) : 2;
}

int Create(uint32_t id, uint32_t size, SLSingletonCallback ctor, SLSingletonCallback dtor) {
  auto fn = Resolve<int (*)(uint32_t, uint32_t, SLSingletonCallback, SLSingletonCallback)>(
      "__AtomTable_CreateSingletonStaticData");
  return fn ? fn(id, size, ctor, dtor) : 2;
}

}  // namespace SODetails::SingletonStorage
