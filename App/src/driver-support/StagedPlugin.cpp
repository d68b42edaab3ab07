/*
 * Loads a plug-in module and takes it through entry, handshake, registration and initialisation,
 * each step needing the one before. The constructor doesn't throw on a failed step: it records a
 * message and returns, so the destructor still runs and undoes just the steps that the two flags
 * and the handle show as done. The callbacks given to the plug-in pass its service requests on to
 * the stage's registry modules, picked by layer.
 */
#include "StagedPlugin.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "service-common/service_object.h"
#include "support-proxy/atoms.h"

namespace fs = std::filesystem;

namespace driver {

namespace {

// The stage's folder: the program's folder's parent.
fs::path Stage() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // A program at /stage/bin/driver gives /stage.
  return ec ? fs::path() : self.parent_path().parent_path();
}

// The exported procedure of a layer's provider, which the driver's own
// service lookups have loaded by then; its handle is never closed, so the
// procedure stays valid.
void* ProviderExport(SPType layer, const char* name) {
  const char* file = layer == kSPTypeRoot    ? "root-registry.so"
                     : layer == kSPTypeLogic ? "logic-registry.so"
                     : layer == kSPTypeUI    ? "ui-registry.so"
                                             : nullptr;
  // A layer outside the three has no module; callers turn the null into kNoProvider, as they do
  // for a module or procedure that isn't found.
  if (!file) return nullptr;
  // Where the driver has this file loaded already, dlopen gives back that same copy, so plug-in
  // and driver share one registry.
  void* handle = dlopen((Stage() / "Frameworks" / file).c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle ? dlsym(handle, name) : nullptr;
}

using GetProc = int (*)(uint32_t, ServiceObject**, unsigned*);
using RegProc = int (*)(const char*, const char*, const char*, const char*, int);
using UnregProc = int (*)(const char*, const char*, const char*, const char*);

int32_t GetServiceObject(uint32_t, SPType layer, uint32_t atom, ServiceObject** out) {
  auto get = reinterpret_cast<GetProc>(ProviderExport(layer, "ServiceProviderGetServiceObject"));
  if (!get) return PluginApi::kNoProvider;
  // The provider's procedure wants a third out value that this callback has no way to pass on.
  unsigned discarded = 0;
  return get(atom, out, &discarded);
}

int32_t AddService(uint32_t, SPType layer, const char* service, const char* className, const char* module,
                   const char* instancing, int forceLoad) {
  auto reg = reinterpret_cast<RegProc>(ProviderExport(layer, "ServiceProviderRegService"));
  return reg ? reg(service, className, module, instancing, forceLoad) : PluginApi::kNoProvider;
}

int32_t RemoveService(uint32_t, SPType layer, const char* service, const char* className, const char* module,
                      const char* instancing) {
  auto unreg = reinterpret_cast<UnregProc>(ProviderExport(layer, "ServiceProviderUnregService"));
  return unreg ? unreg(service, className, module, instancing) : PluginApi::kNoProvider;
}

HostServiceProvider Provider(uint32_t) { return {&GetServiceObject, &AddService, &RemoveService}; }

int32_t Atom(uint32_t, const char* text, uint32_t* atom) { return SLGetAtomFromString(text, atom); }

// The host context the plug-in hands back to every callback; the callbacks
// here do not read it.
constexpr uint32_t kHostContext = 1;

}  // namespace

StagedPlugin::StagedPlugin(const std::string& file) {
  const fs::path path = Stage() / "PlugIns" / file;
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    // Read once into why, since dlerror clears its message when read; it may also be null, which
    // can't be appended to a string.
    const char* why = dlerror();
    Fail(path.string() + " does not load: " + (why ? why : "no reason given"));
    return;
  }
  auto* entry = reinterpret_cast<PluginMainProc>(dlsym(handle_, PluginApi::kPluginMainName));
  if (!entry) {
    Fail(path.string() + " has no plug-in entry");
    return;
  }
  InitAppData app{PluginApi::kInitAppDataSize, PluginApi::kHostVersion, PluginApi::kApiVersion, L"OrloPDF"};
  InitPluginData data{};
  const int32_t entered = entry(&app, &data);
  // An entry that answers kOk but sets no handshake fails here too, so the message can show a
  // success code.
  if (entered != PluginApi::kOk || !data.handshake) {
    Fail(file + ": the plug-in entry answers " + std::to_string(entered));
    return;
  }
  table_.size = PluginApi::kPluginCallbacksSize;
  // The version the plug-in reported goes back to it in both version fields. The plug-in fills
  // table_ through the last pointer; table_ is a member because the destructor calls through it
  // later.
  HandshakeCtx ctx{PluginApi::kHandshakeCtxSize, data.apiVersion, PluginApi::kInitPluginDataSize, data.apiVersion,
                   kHostContext, &Provider, &Atom, &table_};
  const int32_t shaken = data.handshake(&ctx);
  // All four procedures are checked at once, so later calls, those in the destructor included,
  // need no null test.
  if (shaken != PluginApi::kOk || !table_.RegisterPlugin || !table_.InitPlugin || !table_.DeInitPlugin ||
      !table_.CleanupPlugin) {
    Fail(file + ": the handshake answers " + std::to_string(shaken));
    return;
  }
  // Set before the registration: if that or the initialisation fails, CleanupPlugin still runs,
  // but DeInitPlugin does not.
  handshaken_ = true;
  const int32_t registered = table_.RegisterPlugin();
  if (registered != PluginApi::kOk) {
    Fail(file + ": the registration answers " + std::to_string(registered));
    return;
  }
  const int32_t initialised = table_.InitPlugin();
  if (initialised != PluginApi::kOk) {
    Fail(file + ": the initialisation answers " + std::to_string(initialised));
    return;
  }
  initialised_ = true;
}

StagedPlugin::~StagedPlugin() {
  // Undoes the steps in reverse order. The module is unloaded last, because the procedures in
  // table_ may lie in its code.
  if (initialised_) table_.DeInitPlugin();
  if (handshaken_) table_.CleanupPlugin();
  if (handle_) dlclose(handle_);
}

bool StagedPlugin::Fail(const std::string& message) {
  // Leaves initialised_ false, so Ready() stays false and Error() tells why.
  error_ = message;
  return false;
}

}  // namespace driver
