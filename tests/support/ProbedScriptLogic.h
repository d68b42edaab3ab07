// The scripting services of a test program served by the probed build of
// the scripting module (tests/fixtures/script-logic-probed.so): the same
// sources with two entry points that lower the engine's limits and read its
// bookkeeping. Registered before any script service is asked for, so that
// the program never loads the product's module beside it.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "service-common/ServiceProvider.h"

namespace probed_script_logic {

// From the modules' folder, as the service tables name modules.
inline constexpr char kModule[] = "../tests/fixtures/script-logic-probed.so";
inline constexpr char kRunType[] = "single";

// True once both services name the probed module.
inline bool Use() {
  static const bool registered =
      ServiceProviderRegService("JSService", "JSService", kModule, kRunType, 0) == 0 &&
      ServiceProviderRegService("ScriptLogicService", "ScriptLogicService", kModule, kRunType, 0) == 0;
  return registered;
}

struct Probe {
  void (*setLimits)(uint32_t budgetMs, uint64_t heapBytes) = nullptr;
  void (*state)(uint64_t* heapBytes, uint64_t* hostObjects, uint64_t* pins) = nullptr;
};

// The entry points of the probed module once it is loaded; null ones before.
inline Probe Loaded() {
  Probe probe;
  const std::string path = std::string(ORLO_STAGE_DIR) + "/tests/fixtures/script-logic-probed.so";
  if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    probe.setLimits = reinterpret_cast<decltype(probe.setLimits)>(dlsym(handle, "ScriptEngineSetLimits"));
    probe.state = reinterpret_cast<decltype(probe.state)>(dlsym(handle, "ScriptEngineState"));
    dlclose(handle);
  }
  return probe;
}

}  // namespace probed_script_logic
