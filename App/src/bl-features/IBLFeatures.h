// What the product is made of: its modules, its plug-ins (delivered or not)
// and the user-visible features each provides, with the load state the
// plug-in host reported for every plug-in when the registry was built.
// Questions that find nothing raise ServiceObjectException (code 8).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IBLFeatures {
 public:
  // One module.
  struct Item {
    struct ById {};
    struct ByAtom {};
    struct ByName {};
    using Ptr = std::shared_ptr<Item>;

    Item(uint32_t id, std::string name, std::function<std::wstring()> displayName);

    uint32_t m_Atom;
    uint32_t m_Id;
    std::string m_Name;
    std::function<std::wstring()> m_DisplayName;
  };

  // One plug-in, or the application core ("Main Module").
  struct PluginItem {
    struct ById {};
    struct ByAtom {};
    struct ByName {};
    using Ptr = std::shared_ptr<PluginItem>;

    // The plug-in host does not know the plug-in.
    static constexpr int32_t kUnknown = 0x50017;
    // The host loaded the plug-in but its version does not match.
    static constexpr int32_t kVersionMismatch = 0x5001a;
    // The host knows the plug-in but did not load it.
    static constexpr int32_t kNotLoaded = 2;
    static constexpr int32_t kLoaded = 0;

    // `id` is the atom of the plug-in's file stem.
    PluginItem(uint32_t id, std::string name, std::function<std::wstring()> displayName);

    uint32_t m_Id;
    uint32_t m_Atom;
    std::string m_Name;
    std::function<std::wstring()> m_DisplayName;
    int32_t m_State;
    Item::Ptr m_Module;
  };

  virtual ~IBLFeatures() = default;

  // The live instance of this module, or a new one.
  static std::shared_ptr<IBLFeatures> CreateInstance();

  virtual bool IsPluginLoadedByFeature(uint32_t featureAtom) const = 0;
  virtual bool IsPluginLoaded(uint32_t pluginAtom) const = 0;
  virtual bool IsPluginCorrupted(uint32_t pluginAtom) const = 0;
  virtual bool IsPluginVersionMismatch(uint32_t pluginAtom) const = 0;
  virtual bool IsModuleInstalled(uint32_t unused) const = 0;
  virtual Item::Ptr GetModuleByPlugin(uint32_t pluginAtom) const = 0;
  virtual Item::Ptr GetModuleByFeature(uint32_t featureAtom) const = 0;
  virtual PluginItem::Ptr GetPluginByFeature(uint32_t featureAtom) const = 0;
  virtual bool IsModuleByAtom(uint32_t moduleAtom) const = 0;
  virtual bool IsModuleById(uint32_t moduleId) const = 0;
  virtual std::vector<uint32_t> GetModuleList() const = 0;
  virtual std::vector<uint32_t> GetModulesNamesList() const = 0;
  virtual std::vector<uint32_t> GetPluginsList() const = 0;
  virtual PluginItem::Ptr GetPluginItemById(uint32_t stemAtom) const = 0;
  virtual PluginItem::Ptr GetPluginItemByAtom(uint32_t pluginAtom) const = 0;
  virtual PluginItem::Ptr GetPluginItemByName(const std::string& name) const = 0;
  virtual Item::Ptr GetModuleItemById(uint32_t moduleId) const = 0;
  virtual Item::Ptr GetModuleItemByAtom(uint32_t moduleAtom) const = 0;
  virtual Item::Ptr GetModuleItemByName(const std::string& name) const = 0;
};
