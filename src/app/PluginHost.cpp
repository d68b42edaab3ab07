#include "PluginHost.h"

#include "service-common/ServiceProviderClient.h"

PluginHost _PluginHost() {
  PluginHost host = SP::GetServiceAs<PluginHostService>("PluginHostService");
  if (!host) throw ServiceObjectException(2, L"Not initialized", "_PluginHost", "src/app/PluginHost", 27);
  return host;
}
