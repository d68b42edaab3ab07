// The plug-in host, looked up anew on each call.
#pragma once

#include <cstdint>

#include "plugin-host/details/PluginHostService.h"

using PluginHost = SODetails::BasicServiceObjectPtr<PluginHostService>;

// Every kind of plug-in.
inline constexpr uint32_t kAllPluginTypes = 0xFFFFFFFFu;

// ServiceObjectException code 2 when there is no plug-in host.
PluginHost _PluginHost();
