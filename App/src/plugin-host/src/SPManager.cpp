/*
 * Forwards service calls for a provider layer to that layer's library. Each call passes through
 * Export, which finds the library in the map, opens it and looks up a procedure by name; the
 * caller casts the result to the matching type and calls it. An unknown layer, a library that does
 * not open and a missing export all end as kNoProvider. Nothing is cached between calls, and the
 * map is filled once, in the constructor.
 */
#include "SPManager.h"

#include <dlfcn.h>

#include <new>

#include "service-common/ServiceProvider.h"
#include "support-proxy/dll_module.h"

namespace PluginHost {

const uint32_t SPManager::kSize = sizeof(SPManager);

SPManager::SPManager()
    : providers_{{kSPTypeRoot, "root-registry.so"}, {kSPTypeLogic, "logic-registry.so"}, {kSPTypeUI, "ui-registry.so"}} {}

SPManager& SPManager::Instance() {
  return *static_cast<SPManager*>(AtomSingletonHolder<SPManager>::Instance());
}

void SPManager::_Construct(void* block) {
  // Placement new, because the holder supplies the storage.
  if (block) new (block) SPManager();
}

void SPManager::_Destruct(void* block) {
  // Runs the destructor only; the block itself is not freed here.
  if (block) static_cast<SPManager*>(block)->~SPManager();
}

void* SPManager::Export(SPType layer, const char* name) const {
  const auto it = providers_.find(layer);
  if (it == providers_.end()) return nullptr;
  // The providers are loaded by then: the open only finds them. The handle
  // is never closed, so the procedure stays valid.
  void* handle = DllModuleDetail::Mac::ModuleLoader::Load(it->second, DllModuleDetail::kLoadLocal);
  if (!handle) return nullptr;
  return dlsym(handle, name);
}

int32_t SPManager::GetServiceObject(SPType layer, uint32_t atom, ServiceObject** out) const {
  auto fn = reinterpret_cast<SPGetServiceObjectProc>(Export(layer, "ServiceProviderGetServiceObject"));
  if (!fn) return PluginApi::kNoProvider;
  // The provider's procedure needs a third out argument, which callers here never see.
  unsigned discarded = 0;
  return fn(atom, out, &discarded);
}

int32_t SPManager::AddService(SPType layer, const char* service, const char* className, const char* module,
                              const char* instancing, int forceLoad) const {
  auto fn = reinterpret_cast<SPRegServiceProc>(Export(layer, "ServiceProviderRegService"));
  if (!fn) return PluginApi::kNoProvider;
  return fn(service, className, module, instancing, forceLoad);
}

int32_t SPManager::RemoveService(SPType layer, const char* service, const char* className, const char* module,
                                 const char* instancing) const {
  auto fn = reinterpret_cast<SPUnregServiceProc>(Export(layer, "ServiceProviderUnregService"));
  if (!fn) return PluginApi::kNoProvider;
  return fn(service, className, module, instancing);
}

}  // namespace PluginHost
