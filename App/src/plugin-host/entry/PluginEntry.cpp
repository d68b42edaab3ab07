#include "plugin-host/PluginEntry.h"

#include <new>

namespace PluginEntry {

namespace {

// The host is single-threaded towards its plug-ins (its lock is held across
// every call into one), so the entry's state needs no lock of its own.
struct EntryState {
  std::unique_ptr<Plugin> plugin;
  uint32_t hostContext = 0;
  HostGetServiceProviderProc getServiceProvider = nullptr;
  HostGetAtomFromStringProc getAtomFromString = nullptr;
  HostServiceProvider provider{};
  bool handshaken = false;
};

EntryState& State() {
  static EntryState state;
  return state;
}

template <class F>
int32_t WithPlugin(F f) {
  Plugin* p = State().plugin.get();
  if (!p) return PluginApi::kMissingObject;
  return f(*p);
}

int32_t ORLO_PLUGIN_CALL RegisterPlugin() { return WithPlugin([](Plugin& p) { return p.Register(); }); }
int32_t ORLO_PLUGIN_CALL UnRegisterPlugin() { return WithPlugin([](Plugin& p) { return p.UnRegister(); }); }
int32_t ORLO_PLUGIN_CALL InitPlugin() { return WithPlugin([](Plugin& p) { return p.Init(); }); }
int32_t ORLO_PLUGIN_CALL DeInitPlugin() { return WithPlugin([](Plugin& p) { return p.DeInit(); }); }
int32_t ORLO_PLUGIN_CALL HibernatePlugin() { return WithPlugin([](Plugin& p) { return p.Hibernate(); }); }
int32_t ORLO_PLUGIN_CALL CleanupPlugin() {
  EntryState& s = State();
  if (!s.plugin) return PluginApi::kMissingObject;
  s.plugin.reset();
  s.handshaken = false;
  s.provider = HostServiceProvider{};
  return PluginApi::kOk;
}

int32_t ORLO_PLUGIN_CALL Handshake(HandshakeCtx* ctx) {
  if (!ctx) return PluginApi::kBadParam;
  EntryState& s = State();
  if (!s.plugin) return PluginApi::kMissingObject;
  if (ctx->size != PluginApi::kHandshakeCtxSize) return PluginApi::kSizeMismatch;
  if (!ctx->callbacks) return PluginApi::kBadParam;
  if (ctx->callbacks->size != PluginApi::kPluginCallbacksSize) return PluginApi::kSizeMismatch;
  s.hostContext = ctx->hostContext;
  s.getServiceProvider = ctx->GetServiceProvider;
  s.getAtomFromString = ctx->GetAtomFromString;
  s.provider = s.getServiceProvider ? s.getServiceProvider(s.hostContext) : HostServiceProvider{};
  PluginCallbacks* table = ctx->callbacks;
  table->description = s.plugin->Description();
  table->RegisterPlugin = &RegisterPlugin;
  table->UnRegisterPlugin = &UnRegisterPlugin;
  table->InitPlugin = &InitPlugin;
  table->DeInitPlugin = &DeInitPlugin;
  table->HibernatePlugin = &HibernatePlugin;
  table->CleanupPlugin = &CleanupPlugin;
  s.handshaken = true;
  return s.plugin->Startup();
}

}  // namespace

namespace Host {

int32_t GetServiceObject(SPType layer, uint32_t serviceAtom, ServiceObject** out) {
  const EntryState& s = State();
  if (!s.handshaken || !s.provider.GetServiceObject) return PluginApi::kMissingObject;
  return s.provider.GetServiceObject(s.hostContext, layer, serviceAtom, out);
}

int32_t AddService(SPType layer, const char* service, const char* className, const char* module,
                   const char* instancing, int forceLoad) {
  const EntryState& s = State();
  if (!s.handshaken || !s.provider.AddService) return PluginApi::kMissingObject;
  return s.provider.AddService(s.hostContext, layer, service, className, module, instancing, forceLoad);
}

int32_t RemoveService(SPType layer, const char* service, const char* className, const char* module,
                      const char* instancing) {
  const EntryState& s = State();
  if (!s.handshaken || !s.provider.RemoveService) return PluginApi::kMissingObject;
  return s.provider.RemoveService(s.hostContext, layer, service, className, module, instancing);
}

int32_t GetAtomFromString(const char* text, uint32_t* atom) {
  const EntryState& s = State();
  if (!s.handshaken || !s.getAtomFromString) return PluginApi::kMissingObject;
  return s.getAtomFromString(s.hostContext, text, atom);
}

uint32_t Context() { return State().hostContext; }

}  // namespace Host

}  // namespace PluginEntry

ORLO_PLUGIN_EXPORT int32_t ORLO_PLUGIN_CALL PluginMain(const InitAppData* app, InitPluginData* plugin) {
  using namespace PluginEntry;
  if (!app || !plugin) return PluginApi::kBadParam;
  if (app->size != PluginApi::kInitAppDataSize) return PluginApi::kSizeMismatch;
  EntryState& s = State();
  if (!s.plugin) {
    try {
      s.plugin = CreatePlugin();
    } catch (const std::bad_alloc&) {
      s.plugin.reset();
    }
  }
  if (!s.plugin) return PluginApi::kMissingObject;
  if (app->apiVersion != s.plugin->ApiVersion()) return PluginApi::kVersionMismatch;
  plugin->size = PluginApi::kInitPluginDataSize;
  plugin->type = s.plugin->Type();
  plugin->version = s.plugin->Version();
  plugin->apiVersion = app->apiVersion;
  plugin->handshake = &Handshake;
  return PluginApi::kOk;
}
