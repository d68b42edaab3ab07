// The implementations of the two interfaces of this module.
#pragma once

#include <memory>
#include <string>

#include "PluginModule.h"
#include "plugin-host/details/PluginHostService.h"
#include "plugin-host/details/PluginObject.h"

namespace PluginHost {

class PluginObjectImpl : public SOImpl::CppPluginObjectBase<PluginObjectImpl, SODetails::ServiceObjectTraits> {
 public:
  explicit PluginObjectImpl(PluginModule::Ptr module);

  int32_t GetPluginDescription(const PluginDescription** out);
  int32_t GetPluginProductVersion(SLVersion* out);
  int32_t GetPluginProductVersionString(const wchar_t** out);
  int32_t GetPluginVersion(uint32_t* out);
  int32_t GetPluginApiVersion(uint32_t* out);
  int32_t IsPluginLoaded(int32_t* out);
  int32_t GetModulePath(const wchar_t** out);
  int32_t GetModuleModificationTime(const wchar_t** out);
  int32_t IsModuleSigned(int32_t* out);
  int32_t GetModulePublisher(const wchar_t** out);
  int32_t GetPluginID(uint32_t* out);
  int32_t GetPluginType(uint32_t* out);
  int32_t GetError(int32_t* code, SLStringWRef* message);

 private:
  // 2 without a module, 3 for a null receiver, else writes value(module).
  template <class T, class F>
  int32_t Answer(T* out, F value);

  SLVersion productVersion_{};
  std::wstring productVersionText_;
  std::wstring modificationTime_;
  PluginModule::Ptr module_;
  std::unique_ptr<std::wstring> modulePath_;
};

// A new plug-in object holding `module`; the caller owns its one reference.
SODetails::BasicServiceObjectPtr<PluginObject> _CreatePluginObject(PluginModule::Ptr module);

}  // namespace PluginHost

class PluginHostServiceImpl
    : public SOImpl::CppPluginHostServiceBase<PluginHostServiceImpl, SODetails::ServiceObjectTraits> {
 public:
  int32_t LoadPlugins(const wchar_t* path, uint32_t typeMask);
  int32_t UnloadPlugins();
  int32_t InitPlugins();
  int32_t DeInitPlugins();
  int32_t GetPluginsCount(uint32_t* count);
  int32_t GetCorruptedPluginsCount(uint32_t* count);
  int32_t GetPluginByIndex(uint32_t index, PluginObject** out);
  int32_t GetCorruptedPluginByIndex(uint32_t index, PluginObject** out);
  int32_t GetPluginByID(uint32_t id, PluginObject** out);
  int32_t GetPluginByName(uint32_t nameAtom, PluginObject** out);
  int32_t GetDefaultPath(const wchar_t** out);
};
