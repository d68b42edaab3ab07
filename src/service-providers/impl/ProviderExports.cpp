// The C exports of a provider library. Compiled into each provider library
// with its own Provider().
#include "ModuleHandleStore.h"
#include "ServiceProviderImpl.h"
#include "support/atom_table.h"

#define SP_EXPORT extern "C" __attribute__((visibility("default")))

namespace SPImpl {
ServiceProviderImplBase& Provider();
}

using SPImpl::Provider;

SP_EXPORT int ServiceProviderGetModulesRootDirectory(const wchar_t** folder) {
  return Provider().GetModulesDir(folder);
}

SP_EXPORT int ServiceProviderSetModulesRootDirectory(const wchar_t* folder, int to_parent, int to_children,
                                                     int unused) {
  return Provider().SetModulesDir(folder, to_parent != 0, to_children != 0, unused != 0);
}

SP_EXPORT int ServiceProviderLoadModule(const char* module, void** handle, unsigned* extra) {
  return Provider().LoadModule(module, handle, extra);
}

SP_EXPORT int ServiceProviderPreloadForceModules() { return Provider().PreloadForceModules(); }

SP_EXPORT int ServiceProviderGetServiceObject(uint32_t service_atom, ServiceObject** object, unsigned* extra) {
  return Provider().GetService(service_atom, object, extra);
}

SP_EXPORT int ServiceProviderRegService(const char* service, const char* class_name, const char* module,
                                        const char* run_type, int force_load) {
  Provider().RegService(service, class_name, module, run_type, force_load);
  return SOResult::kOk;
}

SP_EXPORT int ServiceProviderUnregService(const char* service, const char* class_name, const char* module,
                                          const char* run_type) {
  return Provider().UnRegService(service, class_name, module, run_type);
}

SP_EXPORT int ServiceProviderRegChild(const ServiceProviderAPI* child) {
  if (!child) return SOResult::kInvalidArgument;
  return Provider().RegChildSP(child);
}

SP_EXPORT int ServiceProviderCleanup() { return Provider().Cleanup(); }

namespace {
// Each procedure is resolved once from the atom-table library this module holds.
template <class F>
F Front(std::atomic<F>& cache, const char* name) {
  F fn = cache.load(std::memory_order_acquire);
  if (fn) return fn;
  auto module = AtomTableModuleHolder::Get();
  if (!module || !module->IsLoaded()) return nullptr;
  fn = module->GetProcAs<F>(name);
  cache.store(fn, std::memory_order_release);
  return fn;
}
}  // namespace

SP_EXPORT int IsSingletonStaticDataStorageAvailable() {
  static std::atomic<int (*)()> cache{nullptr};
  auto fn = Front(cache, "__AtomTable_IsSingletonStaticDataStorageAvailable");
  return fn ? fn() : 2;
}

SP_EXPORT int CleanupSingletonStaticDataStorage() {
  static std::atomic<int (*)()> cache{nullptr};
  auto fn = Front(cache, "__AtomTable_CleanupSingletonStaticDataStorage");
  return fn ? fn() : 2;
}

SP_EXPORT int CreateSingletonStaticData(uint32_t id, uint32_t size, void (*ctor)(void*), void (*dtor)(void*)) {
  static std::atomic<int (*)(uint32_t, uint32_t, SLSingletonCallback, SLSingletonCallback)> cache{nullptr};
  auto fn = Front(cache, "__AtomTable_CreateSingletonStaticData");
  return fn ? fn(id, size, ctor, dtor) : 2;
}

SP_EXPORT int GetSingletonStaticData(uint32_t id, uint32_t size, void** data) {
  static std::atomic<int (*)(uint32_t, uint32_t, void**)> cache{nullptr};
  auto fn = Front(cache, "__AtomTable_GetSingletonStaticData");
  return fn ? fn(id, size, data) : 2;
}

SP_EXPORT int DestroySingletonStaticData(uint32_t id, uint32_t size) {
  static std::atomic<int (*)(uint32_t, uint32_t)> cache{nullptr};
  auto fn = Front(cache, "__AtomTable_DestroySingletonStaticData");
  return fn ? fn(id, size) : 2;
}

SP_EXPORT int NotyfySingletonOnDestroyStaticData(uint32_t id) {
  static std::atomic<int (*)(uint32_t)> cache{nullptr};
  auto fn = Front(cache, "__AtomTable_NotyfySingletonOnDestroyStaticData");
  return fn ? fn(id) : 2;
}

extern "C" __attribute__((visibility("default"))) void* __GetServiceProviderModuleInstance() {
  return SPImpl::GetModuleInstance();
}

// The store learns this library's image when it is loaded and closes what it
// opened when it is unloaded.
__attribute__((constructor)) static void __initialize_sp_module() {
  try {
    SPImpl::ModuleHandleStore::Instance();
  } catch (const ServiceObjectException&) {
  }
}
__attribute__((destructor)) static void __finalize_sp_module() {
  try {
    SPImpl::ModuleHandleStore::Instance().Done();
  } catch (const ServiceObjectException&) {
  }
}

namespace SPImpl {
// This library's own exports, as it introduces itself to its parent.
extern const ServiceProviderAPI kOwnApi;
const ServiceProviderAPI kOwnApi = {
    nullptr,
    &ServiceProviderGetModulesRootDirectory,
    &ServiceProviderSetModulesRootDirectory,
    &ServiceProviderRegService,
    &ServiceProviderUnregService,
    &ServiceProviderLoadModule,
    &ServiceProviderPreloadForceModules,
    &ServiceProviderGetServiceObject,
    &ServiceProviderRegChild,
    &ServiceProviderCleanup,
};
}  // namespace SPImpl
