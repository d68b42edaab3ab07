/*
 * Fetches the plug-in host through the startup hooks, throwing when it is missing.
 */
#include "PluginHost.h"

#include "StartupHooks.h"

PluginHost _PluginHost() {
  PluginHost host = UI::FindServiceAs<PluginHostService>("PluginHostService");
  if (!host) throw ServiceObjectException(2, L"Not initialized", "_PluginHost", __FILE__, __LINE__);
  return host;
}
