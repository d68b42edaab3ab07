// A plug-in that is a service object rather than a library. The host calls
// only PluginInit, PluginUnload, GetPluginVersion and GetPluginPublicName.
#pragma once

#include <cstdint>

#include "service-common/so_declare.h"

namespace PluginAPI {

SO_INTERFACE_BEGIN(PluginService)
SO_METHOD(0, PluginInit, ())
SO_METHOD(1, PluginUnload, ())
SO_RESERVED(2, 1)
SO_METHOD(3, GetPluginVersion, (uint32_t*))
SO_RESERVED(4, 1)
SO_METHOD(5, GetPluginPublicName, (const char**))
SO_INTERFACE_END(PluginService)

SO_CHECK_METHOD_POSITION(PluginService, PluginInit, 0);
SO_CHECK_METHOD_POSITION(PluginService, PluginUnload, 1);
SO_CHECK_METHOD_POSITION(PluginService, GetPluginVersion, 3);
SO_CHECK_METHOD_POSITION(PluginService, GetPluginPublicName, 5);

}  // namespace PluginAPI
