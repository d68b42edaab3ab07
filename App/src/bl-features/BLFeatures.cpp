#include "BLFeatures.h"

#include <utility>

#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"

namespace {

constexpr int32_t kNotInitialized = 2;
constexpr int32_t kNotFound = 8;
const char* const kFile = "BLFeatures";

// The atom's interned text, empty when it has none.
std::wstring AtomText(uint32_t atom) {
  const char* text = nullptr;
  if (SLGetStringFromAtom(atom, &text) != 0 || !text) return {};
  return conv::a2w(text);
}

std::wstring Fill(const wchar_t* before, const std::wstring& what, const wchar_t* after) {
  return before + what + after;
}

[[noreturn]] void NotFound(std::wstring message, const char* function) {
  throw ServiceObjectException(kNotFound, std::move(message), function, kFile);
}

template <class Tag, class Store, class Key>
auto Find(const Store& store, const Key& key) -> typename Store::value_type {
  const auto& index = store.template get<Tag>();
  const auto found = index.find(key);
  return found == index.end() ? nullptr : *found;
}

}  // namespace

std::weak_ptr<BLFeatures> BLFeatures::m_Instance;
std::recursive_mutex BLFeatures::m_CreateInstance;

std::shared_ptr<IBLFeatures> IBLFeatures::CreateInstance() { return BLFeatures::CreateInstance(); }

std::shared_ptr<IBLFeatures> BLFeatures::CreateInstance() { return CreateInstance(&BLFeatures::ProviderHost); }

std::shared_ptr<IBLFeatures> BLFeatures::CreateInstance(const HostSource& host) {
  std::lock_guard<std::recursive_mutex> lock(m_CreateInstance);
  if (std::shared_ptr<BLFeatures> live = m_Instance.lock()) return live;
  auto made = std::make_shared<BLFeatures>(host);
  m_Instance = made;
  return made;
}

BLFeatures::HostPtr BLFeatures::ProviderHost() {
  static const uint32_t kHostAtom = SL::AtomOf("PluginHost");
  SP::ServiceObjectPtr object = SP::GetService(kHostAtom);
  uint32_t hash = 0;
  CalculateSequenceHash(PluginHostService::kInterfaceName,
                        static_cast<uint32_t>(std::char_traits<char>::length(PluginHostService::kInterfaceName)),
                        &hash);
  if (!object || object->so_signature != hash) return {};
  return HostPtr(static_cast<PluginHostService*>(object.get()));
}

BLFeatures::BLFeatures(const HostSource& host)
    : m_CleaningUp(SL::AtomOf("AppIsCleaningUp"),
                   [this](SODetails::BasicServiceObjectPtr<ServiceObject>, void*, bool*) { OnAppIsCleaningUp(); }),
      m_Modules(BLFeaturesStore::GenerateModulesStore()),
      m_Plugins(BLFeaturesStore::GeneratePluginsStore()) {
  FillPluginsStates(*m_Plugins, host);
  BLFeaturesStore::BindPluginsWithModules(m_Plugins, m_Modules);
  m_Features = std::move(*BLFeaturesStore::GenerateFeaturesStore(m_Plugins, m_Modules));
  m_Responders.Push(SL::AtomOf("LocaleManager_Notification_Locale_Changed"),
                    [this](SODetails::BasicServiceObjectPtr<ServiceObject>, void*, bool*) { OnLanguageChanged(); });
}

void BLFeatures::FillPluginsStates(PluginsStore& plugins, const HostSource& source) {
  static const uint32_t kMainModule = SL::AtomOf("Main Module");
  HostPtr host = source();
  if (!host) throw ServiceObjectException(kNotInitialized, L"Not initialized", "FillPluginsStates", kFile);
  for (const PluginItem::Ptr& item : plugins.get<PluginItem::ById>()) {
    if (item->m_Atom == kMainModule) {
      item->m_State = PluginItem::kLoaded;
      continue;
    }
    item->m_State = PluginItem::kUnknown;
    PluginObject* raw = nullptr;
    try {
      if (host->GetPluginByName(item->m_Atom, &raw) != 0) raw = nullptr;
    } catch (const ServiceObjectException&) {
      raw = nullptr;
    }
    if (!raw) {
      try {
        if (host->GetPluginByID(item->m_Id, &raw) != 0) raw = nullptr;
      } catch (const ServiceObjectException&) {
        raw = nullptr;
      }
    }
    if (!raw) continue;
    auto plugin = SODetails::BasicServiceObjectPtr<PluginObject>::Attach(raw);
    item->m_State = PluginItem::kNotLoaded;
    int32_t loaded = 0;
    plugin->IsPluginLoaded(&loaded);
    if (loaded) {
      int32_t code = item->m_State;
      plugin->GetError(&code, nullptr);
      item->m_State = code;
    }
  }
}

void BLFeatures::OnAppIsCleaningUp() {
  m_CleaningUp.Unsubscribe();
  m_Features.clear();
}

void BLFeatures::OnLanguageChanged() {}

std::shared_ptr<ModulesStore> BLFeatures::GetModules() const {
  std::lock_guard<std::recursive_mutex> lock(m_Stores);
  return m_Modules;
}

std::shared_ptr<PluginsStore> BLFeatures::GetPlugins() const {
  std::lock_guard<std::recursive_mutex> lock(m_Stores);
  return m_Plugins;
}

const BLFeaturesStore::FeatureLocation& BLFeatures::FindFeature(uint32_t featureAtom, const char* function) const {
  const auto found = m_Features.find(featureAtom);
  if (found == m_Features.end()) NotFound(Fill(L"Feature '", AtomText(featureAtom), L"' not found"), function);
  return found->second;
}

bool BLFeatures::IsPluginLoadedByFeature(uint32_t featureAtom) const {
  return IsPluginLoaded(GetPluginByFeature(featureAtom)->m_Atom);
}

bool BLFeatures::IsPluginLoaded(uint32_t pluginAtom) const {
  return GetPluginItemByAtom(pluginAtom)->m_State == PluginItem::kLoaded;
}

bool BLFeatures::IsPluginCorrupted(uint32_t pluginAtom) const {
  const int32_t state = GetPluginItemByAtom(pluginAtom)->m_State;
  return state != PluginItem::kLoaded && state != PluginItem::kUnknown && state != PluginItem::kVersionMismatch;
}

bool BLFeatures::IsPluginVersionMismatch(uint32_t pluginAtom) const {
  return GetPluginItemByAtom(pluginAtom)->m_State == PluginItem::kVersionMismatch;
}

bool BLFeatures::IsModuleInstalled(uint32_t) const { return false; }

IBLFeatures::Item::Ptr BLFeatures::GetModuleByPlugin(uint32_t pluginAtom) const {
  PluginItem::Ptr plugin = GetPluginItemByAtom(pluginAtom);
  if (!plugin->m_Module)
    NotFound(Fill(L"Module for plugin '", AtomText(pluginAtom), L"' not found"), "GetModuleByPlugin");
  return plugin->m_Module;
}

IBLFeatures::Item::Ptr BLFeatures::GetModuleByFeature(uint32_t featureAtom) const {
  const auto& location = FindFeature(featureAtom, "GetModuleByFeature");
  if (!location.m_Module)
    NotFound(Fill(L"Module for feature '", AtomText(featureAtom), L"' not found"), "GetModuleByFeature");
  return location.m_Module;
}

IBLFeatures::PluginItem::Ptr BLFeatures::GetPluginByFeature(uint32_t featureAtom) const {
  const auto& location = FindFeature(featureAtom, "GetPluginByFeature");
  if (!location.m_Plugin)
    NotFound(Fill(L"Plugin for feature '", AtomText(featureAtom), L"' not found"), "GetPluginByFeature");
  return location.m_Plugin;
}

bool BLFeatures::IsModuleByAtom(uint32_t moduleAtom) const {
  return Find<Item::ByAtom>(*GetModules(), moduleAtom) != nullptr;
}

bool BLFeatures::IsModuleById(uint32_t moduleId) const { return Find<Item::ById>(*GetModules(), moduleId) != nullptr; }

std::vector<uint32_t> BLFeatures::GetModuleList() const {
  std::vector<uint32_t> ids;
  for (const Item::Ptr& item : GetModules()->get<Item::ById>()) ids.push_back(item->m_Id);
  return ids;
}

std::vector<uint32_t> BLFeatures::GetModulesNamesList() const {
  std::vector<uint32_t> atoms;
  for (const Item::Ptr& item : GetModules()->get<Item::ById>()) atoms.push_back(item->m_Atom);
  return atoms;
}

std::vector<uint32_t> BLFeatures::GetPluginsList() const {
  std::vector<uint32_t> atoms;
  for (const PluginItem::Ptr& item : GetPlugins()->get<PluginItem::ByAtom>()) atoms.push_back(item->m_Atom);
  return atoms;
}

IBLFeatures::PluginItem::Ptr BLFeatures::GetPluginItemById(uint32_t stemAtom) const {
  PluginItem::Ptr item = Find<PluginItem::ById>(*GetPlugins(), stemAtom);
  if (!item) NotFound(L"Plugin item not found", "GetPluginItemById");
  return item;
}

IBLFeatures::PluginItem::Ptr BLFeatures::GetPluginItemByAtom(uint32_t pluginAtom) const {
  PluginItem::Ptr item = Find<PluginItem::ByAtom>(*GetPlugins(), pluginAtom);
  if (!item) NotFound(Fill(L"Plugin '", AtomText(pluginAtom), L"' not found"), "GetPluginItemByAtom");
  return item;
}

IBLFeatures::PluginItem::Ptr BLFeatures::GetPluginItemByName(const std::string& name) const {
  PluginItem::Ptr item = Find<PluginItem::ByName>(*GetPlugins(), name);
  if (!item) NotFound(Fill(L"Plugin '", conv::a2w(name), L"' not found"), "GetPluginItemByName");
  return item;
}

IBLFeatures::Item::Ptr BLFeatures::GetModuleItemById(uint32_t moduleId) const {
  Item::Ptr item = Find<Item::ById>(*GetModules(), moduleId);
  if (!item) NotFound(L"Module item not found", "GetModuleItemById");
  return item;
}

IBLFeatures::Item::Ptr BLFeatures::GetModuleItemByAtom(uint32_t moduleAtom) const {
  Item::Ptr item = Find<Item::ByAtom>(*GetModules(), moduleAtom);
  if (!item) NotFound(Fill(L"Module '", AtomText(moduleAtom), L"' not found"), "GetModuleItemByAtom");
  return item;
}

IBLFeatures::Item::Ptr BLFeatures::GetModuleItemByName(const std::string& name) const {
  Item::Ptr item = Find<Item::ByName>(*GetModules(), name);
  if (!item) NotFound(Fill(L"Module '", conv::a2w(name), L"' not found"), "GetModuleItemByName");
  return item;
}
