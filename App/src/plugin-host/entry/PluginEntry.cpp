#include "plugin-host/PluginEntry.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "support-proxy/locale/Translate.h"
#include "support-proxy/settings/brand_proxy.h"

namespace PluginApi {

CppPluginDescription::CppPluginDescription(std::wstring name, std::wstring description, std::wstring legalNotice)
    : name_(std::move(name)), description_(std::move(description)), legalNotice_(std::move(legalNotice)) {
  Bind();
}

CppPluginDescription::CppPluginDescription(const CppPluginDescription& other)
    : name_(other.name_), description_(other.description_), legalNotice_(other.legalNotice_) {
  Bind();
}

void CppPluginDescription::Bind() {
  record_.size = kPluginDescriptionSize;
  record_.name = name_.c_str();
  record_.description = description_.c_str();
  record_.legalNotice = legalNotice_.c_str();
}

}  // namespace PluginApi

namespace PluginEntry {

std::wstring FillPlaceholder(const std::wstring& format, const std::wstring& text) {
  const std::size_t at = format.find(L"%s");
  if (at == std::wstring::npos) return format;
  std::wstring out = format;
  out.replace(at, 2, text);
  return out;
}

ModuleDescription::ModuleDescription(const wchar_t* name, const wchar_t* description) {
  // Runs inside the loader: nothing may leave it, or the whole process ends.
  try {
    std::wstring translated = localization::Translate(description);
    std::wstring legal = FillPlaceholder(localization::Translate(kLegalNoticeFormat), BrandProxy::GetLegalCopyright());
    built_ = std::make_unique<PluginApi::CppPluginDescription>(name, std::move(translated), std::move(legal));
  } catch (const ServiceObjectException& e) {
    error_ = conv::w2a(e.GetMessage());
    if (error_.empty()) error_ = "code " + std::to_string(e.GetCode());
  } catch (const std::exception& e) {
    error_ = e.what();
  }
  if (error_.empty() && !built_) error_ = "no description";
  // The shared locale slot may have been made here, with callbacks in this
  // module's code; the storage would call them after the host unloads the
  // module (its own exit notice comes too late on an unload). Giving the
  // slot back now is safe: every user asks the storage again on each use.
  SL::details::SingletonStorageFront::Notify(localization::translate_impl::LocaleHolder::kId);
}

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

// Nothing may unwind into the host's C frames: a ServiceObjectException
// becomes the code of its innermost record, anything else a failure.
template <class F>
int32_t WithPlugin(F f) {
  Plugin* p = State().plugin.get();
  if (!p) return PluginApi::kMissingObject;
  try {
    return f(*p);
  } catch (const ServiceObjectException& e) {
    return e.Innermost().GetCode();
  } catch (...) {
    return SOResult::kFailed;
  }
}

int32_t ORLO_PLUGIN_CALL RegisterPlugin() { return WithPlugin([](Plugin& p) { return p.Register(); }); }
int32_t ORLO_PLUGIN_CALL UnRegisterPlugin() { return WithPlugin([](Plugin& p) { return p.UnRegister(); }); }
int32_t ORLO_PLUGIN_CALL InitPlugin() { return WithPlugin([](Plugin& p) { return p.Init(); }); }
int32_t ORLO_PLUGIN_CALL DeInitPlugin() { return WithPlugin([](Plugin& p) { return p.DeInit(); }); }
int32_t ORLO_PLUGIN_CALL HibernatePlugin() { return WithPlugin([](Plugin& p) { return p.Hibernate(); }); }
int32_t ORLO_PLUGIN_CALL CleanupPlugin() {
  EntryState& s = State();
  if (!s.plugin) return PluginApi::kMissingObject;
  DeInitInstance();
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

bool InitInstance() {
  EntryState& s = State();
  std::unique_ptr<Plugin> made;
  try {
    made = CreatePlugin();
  } catch (...) {
    made.reset();
  }
  // The earlier object goes first, then the new one takes its place.
  DeInitInstance();
  s.plugin = std::move(made);
  return s.plugin != nullptr;
}

void DeInitInstance() {
  std::unique_ptr<Plugin> old = std::move(State().plugin);
  State().plugin.reset();
  old.reset();
}

Plugin* Instance() { return State().plugin.get(); }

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

namespace ServiceProvider {

SODetails::BasicServiceObjectPtr<ServiceObject> GetService(SPType layer, const char* name) {
  uint32_t atom = SL::kNoAtom;
  Host::GetAtomFromString(name, &atom);
  ServiceObject* object = nullptr;
  Host::GetServiceObject(layer, atom, &object);
  return SODetails::BasicServiceObjectPtr<ServiceObject>::Attach(object);
}

}  // namespace ServiceProvider

}  // namespace PluginEntry

ORLO_PLUGIN_EXPORT int32_t ORLO_PLUGIN_CALL PluginMain(const InitAppData* app, InitPluginData* plugin) {
  using namespace PluginEntry;
  if (!app) return PluginApi::kBadParam;
  if (!plugin || app->size != PluginApi::kInitAppDataSize) return PluginApi::kSizeMismatch;
  EntryState& s = State();
  if (!InitInstance()) return PluginApi::kMissingObject;
  if (app->apiVersion != s.plugin->ApiVersion()) return PluginApi::kVersionMismatch;
  plugin->size = PluginApi::kInitPluginDataSize;
  plugin->type = s.plugin->Type();
  plugin->version = s.plugin->Version();
  plugin->apiVersion = app->apiVersion;
  plugin->handshake = &Handshake;
  return PluginApi::kOk;
}
