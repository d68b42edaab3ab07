// The core of the plug-in host: one per process, reached only through the
// "PluginHostService" service of this module.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PluginModule.h"
#include "PluginsConfig.h"

namespace PluginHost {

inline constexpr int32_t kIncorrectIndex = 0x50010;
inline constexpr int32_t kPluginNotFound = 0x50017;
inline constexpr int32_t kNotSigned = 0x50018;
inline constexpr int32_t kVersionMismatch = 0x5001A;
inline constexpr int32_t kPublisherMismatch = 0x5001B;
// The platform's module suffix; a plug-in is every file whose name ends in
// it, case-sensitive.
inline constexpr const wchar_t* kModuleSuffix = L".so";
inline std::wstring PluginPattern() { return std::wstring(L".*\\") + kModuleSuffix; }

using PluginList = std::vector<PluginModule::Ptr>;

class PluginHostImpl {
 public:
  // The process-wide host, made on first use; raises ServiceObjectException
  // when it cannot be made or is gone.
  static PluginHostImpl& Instance();

  void LoadPlugins(const std::wstring& path, uint32_t typeMask);
  void InitPlugins();
  void DeInitPlugins();
  void UnloadPlugins();

  uint32_t GetPluginsCount();
  uint32_t GetCorruptedPluginsCount();
  PluginModule::Ptr GetPluginByIndex(uint32_t index);
  PluginModule::Ptr GetCorruptedPluginByIndex(uint32_t index);
  PluginModule::Ptr GetPluginByID(uint32_t id);
  PluginModule::Ptr GetPluginByName(uint32_t nameAtom);
  const std::wstring& DefaultPath() const { return defaultPath_; }
  // Read by the caller without the lock.
  const PluginList& GetPlugins() const { return plugins_; }
  const PluginList& GetCorruptedPlugins() const { return corrupted_; }

  void InitPluginSO(const char* name);
  void DeInitPluginSO(const char* name);

  PluginHostImpl();
  ~PluginHostImpl();

 private:
  static void Corrupt(PluginModule& module, const ServiceObjectException& e);
  bool PassesVersionTest(PluginModule& module, const std::wstring& productName);

  PluginList plugins_;
  PluginList corrupted_;
  std::wstring defaultPath_;
  std::unique_ptr<PluginsConfig> config_;
  uint8_t requiredProductVersion_[16] = {};
  std::wstring requiredProductVersionText_;
  std::recursive_mutex mutex_;
};

// The module of that id in the process-wide host; empty when there is none
// or the host cannot be made. Raises no ServiceObjectException.
PluginModule::Ptr GetPlugin(uint32_t id);

}  // namespace PluginHost
