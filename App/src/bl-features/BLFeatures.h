// The registry of one deliverable: it asks the plug-in host once, while it
// is built, for the state of every plug-in of its tables.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "BLFeaturesStore.h"
#include "IBLFeatures.h"
#include "plugin-host/details/PluginHostService.h"
#include "signal-service/Notifications.h"

class BLFeatures : public IBLFeatures {
 public:
  using HostPtr = SODetails::BasicServiceObjectPtr<PluginHostService>;
  // Where the registry finds the plug-in host; the default asks the service
  // provider for "PluginHost".
  using HostSource = std::function<HostPtr()>;

  static std::shared_ptr<IBLFeatures> CreateInstance();
  static std::shared_ptr<IBLFeatures> CreateInstance(const HostSource& host);
  static HostPtr ProviderHost();

  explicit BLFeatures(const HostSource& host);

  bool IsPluginLoadedByFeature(uint32_t featureAtom) const override;
  bool IsPluginLoaded(uint32_t pluginAtom) const override;
  bool IsPluginCorrupted(uint32_t pluginAtom) const override;
  bool IsPluginVersionMismatch(uint32_t pluginAtom) const override;
  bool IsModuleInstalled(uint32_t unused) const override;
  Item::Ptr GetModuleByPlugin(uint32_t pluginAtom) const override;
  Item::Ptr GetModuleByFeature(uint32_t featureAtom) const override;
  PluginItem::Ptr GetPluginByFeature(uint32_t featureAtom) const override;
  bool IsModuleByAtom(uint32_t moduleAtom) const override;
  bool IsModuleById(uint32_t moduleId) const override;
  std::vector<uint32_t> GetModuleList() const override;
  std::vector<uint32_t> GetModulesNamesList() const override;
  std::vector<uint32_t> GetPluginsList() const override;
  PluginItem::Ptr GetPluginItemById(uint32_t stemAtom) const override;
  PluginItem::Ptr GetPluginItemByAtom(uint32_t pluginAtom) const override;
  PluginItem::Ptr GetPluginItemByName(const std::string& name) const override;
  Item::Ptr GetModuleItemById(uint32_t moduleId) const override;
  Item::Ptr GetModuleItemByAtom(uint32_t moduleAtom) const override;
  Item::Ptr GetModuleItemByName(const std::string& name) const override;

  std::shared_ptr<ModulesStore> GetModules() const;
  std::shared_ptr<PluginsStore> GetPlugins() const;

 private:
  static void FillPluginsStates(PluginsStore& plugins, const HostSource& host);
  void OnAppIsCleaningUp();
  void OnLanguageChanged();
  const BLFeaturesStore::FeatureLocation& FindFeature(uint32_t featureAtom, const char* function) const;

  BLFeaturesStore::FeaturesStore m_Features;
  ns::DirectResponder<> m_CleaningUp;
  std::shared_ptr<ModulesStore> m_Modules;
  std::shared_ptr<PluginsStore> m_Plugins;
  mutable std::recursive_mutex m_Stores;
  ns::RespondersHolder<> m_Responders;

  static std::weak_ptr<BLFeatures> m_Instance;
  static std::recursive_mutex m_CreateInstance;
};
