// The fixed tables of modules, plug-ins and features, built anew for every
// registry and linked together.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/tag.hpp>
#include <boost/multi_index_container.hpp>

#include "IBLFeatures.h"

namespace bl_features_detail {

namespace mi = boost::multi_index;

template <class T>
using Store = mi::multi_index_container<
    std::shared_ptr<T>,
    mi::indexed_by<mi::ordered_unique<mi::tag<typename T::ById>, mi::member<T, uint32_t, &T::m_Id>>,
                   mi::ordered_unique<mi::tag<typename T::ByAtom>, mi::member<T, uint32_t, &T::m_Atom>>,
                   mi::ordered_unique<mi::tag<typename T::ByName>, mi::member<T, std::string, &T::m_Name>>>>;

}  // namespace bl_features_detail

using ModulesStore = bl_features_detail::Store<IBLFeatures::Item>;
using PluginsStore = bl_features_detail::Store<IBLFeatures::PluginItem>;

class BLFeaturesStore {
 public:
  struct FeatureLocation {
    // Takes the plug-in's module as it is now.
    explicit FeatureLocation(IBLFeatures::PluginItem::Ptr plugin);

    IBLFeatures::Item::Ptr m_Module;
    IBLFeatures::PluginItem::Ptr m_Plugin;
  };
  using FeaturesStore = std::map<uint32_t, FeatureLocation>;

  static std::shared_ptr<ModulesStore> GenerateModulesStore();
  // Every state is PluginItem::kUnknown and no plug-in has a module yet.
  static std::shared_ptr<PluginsStore> GeneratePluginsStore();
  static void BindPluginsWithModules(const std::shared_ptr<PluginsStore>& plugins,
                                     const std::shared_ptr<ModulesStore>& modules);
  static std::shared_ptr<FeaturesStore> GenerateFeaturesStore(const std::shared_ptr<PluginsStore>& plugins,
                                                              const std::shared_ptr<ModulesStore>& modules);

  // Empty when no plug-in has that atom.
  static IBLFeatures::PluginItem::Ptr GetPluginItemByAtom(uint32_t atom, const std::shared_ptr<PluginsStore>& plugins);
  // Raises code 8 "Module not found" when no module has that id.
  static IBLFeatures::Item::Ptr GetModuleItemById(uint32_t id, const std::shared_ptr<ModulesStore>& modules);
};

// The atom of `text`, interned now.
