// The plug-in host's provider calls, straight into the logic-layer
// provider of a Frameworks folder: what a test hands a plug-in's handshake
// as the host's AddService, RemoveService and GetServiceObject.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <filesystem>

#include "plugin-host/PluginApi.h"
#include "service-common/service_object.h"
#include "support-proxy/atoms.h"

namespace orlo_test {

struct LogicHostProvider {
  using Reg = int (*)(const char*, const char*, const char*, const char*, int);
  using Unreg = int (*)(const char*, const char*, const char*, const char*);
  using Get = int (*)(uint32_t, ServiceObject**, unsigned*);
  static inline void* library = nullptr;
  static inline Reg reg = nullptr;
  static inline Unreg unreg = nullptr;
  static inline Get get = nullptr;

  // The provider beside this program's own stage, unless a folder is given.
  static bool Load(std::filesystem::path frameworks = {}) {
    if (frameworks.empty())
      frameworks = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "Frameworks";
    library = dlopen((frameworks / "logic-registry.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    reg = reinterpret_cast<Reg>(dlsym(library, "ServiceProviderRegService"));
    unreg = reinterpret_cast<Unreg>(dlsym(library, "ServiceProviderUnregService"));
    get = reinterpret_cast<Get>(dlsym(library, "ServiceProviderGetServiceObject"));
    return reg && unreg && get;
  }
  static int32_t GetServiceObject(uint32_t, SPType layer, uint32_t atom, ServiceObject** out) {
    unsigned extra = 0;
    return layer == kSPTypeLogic ? get(atom, out, &extra) : PluginApi::kNoProvider;
  }
  static int32_t AddService(uint32_t, SPType layer, const char* s, const char* c, const char* m, const char* i,
                            int force) {
    return layer == kSPTypeLogic ? reg(s, c, m, i, force) : PluginApi::kNoProvider;
  }
  static int32_t RemoveService(uint32_t, SPType layer, const char* s, const char* c, const char* m, const char* i) {
    return layer == kSPTypeLogic ? unreg(s, c, m, i) : PluginApi::kNoProvider;
  }
  static HostServiceProvider Provider(uint32_t) { return {&GetServiceObject, &AddService, &RemoveService}; }
  static int32_t Atom(uint32_t, const char* text, uint32_t* atom) { return SLGetAtomFromString(text, atom); }
  // Whether the service is registered: removing it answers 0 then (and it
  // is gone afterwards).
  static int32_t Remove(const char* service, const char* module) {
    return unreg(service, service, module, "single");
  }
  static bool Finds(const char* service) {
    uint32_t atom = SL::kNoAtom;
    SLGetAtomFromString(service, &atom);
    ServiceObject* object = nullptr;
    unsigned extra = 0;
    const int rc = get(atom, &object, &extra);
    const bool found = rc == 0 && object;
    if (object) SODetails::BasicServiceObjectPtr<ServiceObject>::Attach(object);
    return found;
  }
};

}  // namespace orlo_test
