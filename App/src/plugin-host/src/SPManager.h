// The provider layers a plug-in reaches through the host callbacks: one
// process-wide map from layer to its provider library, kept in the atom
// table's singleton storage.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "plugin-host/PluginApi.h"
#include "support-proxy/AtomSingletonHolder.h"

namespace PluginHost {

class SPManager {
 public:
  static constexpr uint32_t kId = SLSingletonId('S', 'P', 'M', 'R');
  static const uint32_t kSize;

  // Raises std::runtime_error when the singleton storage cannot give it.
  static SPManager& Instance();
  static void _Construct(void* block);
  static void _Destruct(void* block);

  int32_t GetServiceObject(SPType layer, uint32_t atom, ServiceObject** out) const;
  int32_t AddService(SPType layer, const char* service, const char* className, const char* module,
                     const char* instancing, int forceLoad) const;
  int32_t RemoveService(SPType layer, const char* service, const char* className, const char* module,
                        const char* instancing) const;

 private:
  SPManager();
  // The export `name` of the layer's provider, or null.
  void* Export(SPType layer, const char* name) const;

  std::map<SPType, std::string> providers_;
};

}  // namespace PluginHost
