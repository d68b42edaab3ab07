// A plug-in as other modules see it: one service object per lookup,
// describing one plug-in module of the host.
#pragma once

#include <cstdint>

#include "plugin-host/PluginApi.h"
#include "service-common/so_declare.h"
#include "support-proxy/SL/StringRef.h"
#include "support-proxy/SL/Version.h"

SO_INTERFACE_BEGIN(PluginObject)
SO_METHOD(0, GetPluginDescription, (const PluginDescription**))
SO_METHOD(1, GetPluginProductVersion, (SLVersion*))
SO_METHOD(2, GetPluginProductVersionString, (const wchar_t**))
SO_METHOD(3, GetPluginVersion, (uint32_t*))
SO_METHOD(4, GetPluginApiVersion, (uint32_t*))
SO_METHOD(5, IsPluginLoaded, (int32_t*))
SO_METHOD(6, GetModulePath, (const wchar_t**))
SO_METHOD(7, GetModuleModificationTime, (const wchar_t**))
SO_METHOD(8, IsModuleSigned, (int32_t*))
SO_METHOD(9, GetModulePublisher, (const wchar_t**))
SO_METHOD(10, GetPluginID, (uint32_t*))
SO_METHOD(11, GetPluginType, (uint32_t*))
SO_METHOD(12, GetError, (int32_t*, SLStringWRef*))
SO_INTERFACE_END(PluginObject)

SO_CHECK_METHOD_POSITION(PluginObject, GetPluginDescription, 0);
SO_CHECK_METHOD_POSITION(PluginObject, GetPluginProductVersion, 1);
SO_CHECK_METHOD_POSITION(PluginObject, GetPluginProductVersionString, 2);
SO_CHECK_METHOD_POSITION(PluginObject, GetPluginVersion, 3);
SO_CHECK_METHOD_POSITION(PluginObject, GetPluginApiVersion, 4);
SO_CHECK_METHOD_POSITION(PluginObject, IsPluginLoaded, 5);
SO_CHECK_METHOD_POSITION(PluginObject, GetModulePath, 6);
SO_CHECK_METHOD_POSITION(PluginObject, GetModuleModificationTime, 7);
SO_CHECK_METHOD_POSITION(PluginObject, IsModuleSigned, 8);
SO_CHECK_METHOD_POSITION(PluginObject, GetModulePublisher, 9);
SO_CHECK_METHOD_POSITION(PluginObject, GetPluginID, 10);
SO_CHECK_METHOD_POSITION(PluginObject, GetPluginType, 11);
SO_CHECK_METHOD_POSITION(PluginObject, GetError, 12);
static_assert(sizeof(PluginObject) == sizeof(ServiceObject) + 13 * sizeof(void*));
