// The "PluginHostService" service: the application drives the plug-ins
// through it, and other modules look plug-ins up by index, id or name.
#pragma once

#include <cstdint>

#include "plugin-host/details/PluginObject.h"
#include "service-common/so_declare.h"

SO_INTERFACE_BEGIN(PluginHostService)
SO_METHOD(0, LoadPlugins, (const wchar_t*, uint32_t))
SO_METHOD(1, UnloadPlugins, ())
SO_METHOD(2, InitPlugins, ())
SO_METHOD(3, DeInitPlugins, ())
SO_METHOD(4, GetPluginsCount, (uint32_t*))
SO_METHOD(5, GetCorruptedPluginsCount, (uint32_t*))
SO_METHOD(6, GetPluginByIndex, (uint32_t, PluginObject**))
SO_METHOD(7, GetCorruptedPluginByIndex, (uint32_t, PluginObject**))
SO_METHOD(8, GetPluginByID, (uint32_t, PluginObject**))
SO_METHOD(9, GetPluginByName, (uint32_t, PluginObject**))
SO_METHOD(10, GetDefaultPath, (const wchar_t**))
SO_INTERFACE_END(PluginHostService)

SO_CHECK_METHOD_POSITION(PluginHostService, LoadPlugins, 0);
SO_CHECK_METHOD_POSITION(PluginHostService, UnloadPlugins, 1);
SO_CHECK_METHOD_POSITION(PluginHostService, InitPlugins, 2);
SO_CHECK_METHOD_POSITION(PluginHostService, DeInitPlugins, 3);
SO_CHECK_METHOD_POSITION(PluginHostService, GetPluginsCount, 4);
SO_CHECK_METHOD_POSITION(PluginHostService, GetCorruptedPluginsCount, 5);
SO_CHECK_METHOD_POSITION(PluginHostService, GetPluginByIndex, 6);
SO_CHECK_METHOD_POSITION(PluginHostService, GetCorruptedPluginByIndex, 7);
SO_CHECK_METHOD_POSITION(PluginHostService, GetPluginByID, 8);
SO_CHECK_METHOD_POSITION(PluginHostService, GetPluginByName, 9);
SO_CHECK_METHOD_POSITION(PluginHostService, GetDefaultPath, 10);
static_assert(sizeof(PluginHostService) == sizeof(ServiceObject) + 11 * sizeof(void*));
