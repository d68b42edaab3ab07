// One plug-in as the host drives it: its library, the records it returned,
// and the steps load, handshake, register, initialise and unload.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "plugin-host/PluginApi.h"
#include "support-proxy/dll_module.h"
#include "support/details/FileDetails.h"

namespace PluginHost {

// Host codes of the module steps.
inline constexpr int32_t kLoadError = 0x50012;
inline constexpr int32_t kRegisterNotLoaded = 0x50013;
inline constexpr int32_t kUnRegisterNotLoaded = 0x50014;
inline constexpr int32_t kInitNotLoaded = 0x50015;
inline constexpr int32_t kDeInitNotLoaded = 0x50016;

// A library that is a plug-in: the holder and its entry point.
class PluginDllModule : public DllModule {
 public:
  // Loads at once with the holder's default flags (bind now, local). The
  // file is opened by its own bytes: a name that is not UTF-8 would not
  // survive a trip through wide text, and could name another file.
  PluginDllModule(const std::string& path, const std::wstring& shownPath);

  bool IsPlugin() const;
  int32_t PluginMain(const InitAppData* app, InitPluginData* plugin);

 private:
  std::wstring createdPath_;
  PluginMainProc entry_ = nullptr;
};

class PluginModule {
 public:
  using Ptr = std::shared_ptr<PluginModule>;

  explicit PluginModule(FileDetailsPtr file);

  void LazyInit();
  bool IsPlugin();
  void LoadPlugin(const InitAppData& app);
  void HandshakePlugin();
  int32_t RegisterPlugin();
  int32_t UnRegisterPlugin();
  int32_t InitPlugin();
  int32_t DeInitPlugin();
  void UnloadPlugin();

  bool IsLoaded() const { return loaded_ && handshaken_; }
  bool IsLibraryLoaded() const { return loaded_; }
  // Null before the handshake and after the unload.
  const PluginDescription* GetDescription() const { return callbacks_.description; }
  uint32_t GetVersion() const { return data_.version; }
  uint32_t GetApiVersion() const { return data_.apiVersion; }
  uint32_t GetPluginType() const { return data_.type; }
  uint32_t GetPluginID() const { return id_; }
  bool IsSigned() const { return signed_; }
  const std::wstring& GetPublisher() const { return publisher_; }
  const FileDetailsPtr& GetFileDetails() const { return file_; }
  void SetError(int32_t code, std::wstring message);
  void GetError(int32_t& code, std::wstring& message) const;
  // The library holder while one is held (null before LazyInit and after unload).
  const std::shared_ptr<PluginDllModule>& Library() const { return library_; }

 private:
  int32_t CallTable(PluginCallProc PluginCallbacks::*entry, int32_t notLoadedCode, const wchar_t* failure,
                    const char* function);
  std::wstring FullPath() const;

  bool loaded_ = false;
  bool handshaken_ = false;
  uint32_t id_ = 0xFFFFFFFFu;
  bool signed_ = false;
  std::wstring publisher_;
  FileDetailsPtr file_;
  std::shared_ptr<PluginDllModule> library_;
  InitPluginData data_{};
  PluginCallbacks callbacks_{};
  int32_t errorCode_ = 2;
  std::wstring errorMessage_;
};

// The host callbacks handed to plug-ins.
HostServiceProvider ORLO_PLUGIN_CALL GetServiceProvider(uint32_t ctx);
int32_t ORLO_PLUGIN_CALL GetAtomFromString(uint32_t ctx, const char* text, uint32_t* atom);
int32_t ORLO_PLUGIN_CALL GetServiceObject(uint32_t ctx, SPType layer, uint32_t serviceAtom, ServiceObject** out);
int32_t ORLO_PLUGIN_CALL AddService(uint32_t ctx, SPType layer, const char* service, const char* className,
                                    const char* module, const char* instancing, int forceLoad);
int32_t ORLO_PLUGIN_CALL RemoveService(uint32_t ctx, SPType layer, const char* service, const char* className,
                                       const char* module, const char* instancing);

}  // namespace PluginHost
