// The records a plug-in and the host exchange, shared by both sides. They are
// C records in the platform's native layout: every size word holds the
// `sizeof` of its record, so the words scale with the pointer width, and a
// side built for another layout is refused by its size check.
#pragma once

#include <cstdint>

// One calling convention for every function that crosses the boundary: the
// platform's C convention.
#define ORLO_PLUGIN_CALL
#define ORLO_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {

struct HandshakeCtx;
struct ServiceObject;

typedef int32_t(ORLO_PLUGIN_CALL* PluginHandshakeProc)(HandshakeCtx* ctx);
typedef int32_t(ORLO_PLUGIN_CALL* PluginCallProc)();

// Filled by the host, read by the plug-in.
struct InitAppData {
  uint32_t size;          // sizeof(InitAppData)
  uint32_t hostVersion;   // plug-ins do not read it
  uint32_t apiVersion;    // compared with the plug-in's own, echoed back
  const wchar_t* productName;
};

// Zeroed by the host, filled by the plug-in's PluginMain.
struct InitPluginData {
  uint32_t size;  // must read sizeof(InitPluginData)
  uint32_t type;  // bit mask, tested against the load's type mask
  uint32_t version;
  uint32_t apiVersion;  // the echo
  PluginHandshakeProc handshake;
};

// Owned by the plug-in; lives until its clean-up.
struct PluginDescription {
  uint32_t size;  // sizeof(PluginDescription)
  const wchar_t* name;
  const wchar_t* description;
  const wchar_t* legalNotice;  // the host does not read it
};

// Zeroed by the host with its size set, filled by the plug-in in the handshake.
struct PluginCallbacks {
  uint32_t size;  // sizeof(PluginCallbacks)
  const PluginDescription* description;
  PluginCallProc RegisterPlugin;
  PluginCallProc UnRegisterPlugin;
  PluginCallProc InitPlugin;
  PluginCallProc DeInitPlugin;
  PluginCallProc HibernatePlugin;  // the host never calls it
  PluginCallProc CleanupPlugin;
};

// A provider layer of the host callbacks.
typedef uint32_t SPType;
enum : uint32_t { kSPTypeRoot = 1, kSPTypeLogic = 2, kSPTypeUI = 3 };

// The host callbacks: the host context comes first, the host ignores it.
typedef int32_t(ORLO_PLUGIN_CALL* HostGetServiceObjectProc)(uint32_t ctx, SPType layer, uint32_t serviceAtom,
                                                            ServiceObject** out);
typedef int32_t(ORLO_PLUGIN_CALL* HostAddServiceProc)(uint32_t ctx, SPType layer, const char* service,
                                                      const char* className, const char* module,
                                                      const char* instancing, int forceLoad);
typedef int32_t(ORLO_PLUGIN_CALL* HostRemoveServiceProc)(uint32_t ctx, SPType layer, const char* service,
                                                         const char* className, const char* module,
                                                         const char* instancing);

// Returned by value from the host's GetServiceProvider.
struct HostServiceProvider {
  HostGetServiceObjectProc GetServiceObject;
  HostAddServiceProc AddService;
  HostRemoveServiceProc RemoveService;
};

typedef HostServiceProvider(ORLO_PLUGIN_CALL* HostGetServiceProviderProc)(uint32_t ctx);
typedef int32_t(ORLO_PLUGIN_CALL* HostGetAtomFromStringProc)(uint32_t ctx, const char* text, uint32_t* atom);

// Filled by the host for the handshake.
struct HandshakeCtx {
  uint32_t size;        // sizeof(HandshakeCtx)
  uint32_t apiVersion;  // from InitPluginData
  uint32_t initPluginDataSize;  // sizeof(InitPluginData)
  uint32_t apiVersion2;         // the API version again
  uint32_t hostContext;         // the plug-in id, passed back to every callback
  HostGetServiceProviderProc GetServiceProvider;
  HostGetAtomFromStringProc GetAtomFromString;
  PluginCallbacks* callbacks;  // for the plug-in to fill
};

// The entry point every plug-in exports under this name.
typedef int32_t(ORLO_PLUGIN_CALL* PluginMainProc)(const InitAppData* app, InitPluginData* plugin);
ORLO_PLUGIN_EXPORT int32_t ORLO_PLUGIN_CALL PluginMain(const InitAppData* app, InitPluginData* plugin);

}  // extern "C"

namespace PluginApi {

inline constexpr const char* kPluginMainName = "PluginMain";
inline constexpr uint32_t kHostVersion = 0x01000001;
inline constexpr uint32_t kApiVersion = 0x01000001;

inline constexpr uint32_t kInitAppDataSize = sizeof(InitAppData);
inline constexpr uint32_t kInitPluginDataSize = sizeof(InitPluginData);
inline constexpr uint32_t kHandshakeCtxSize = sizeof(HandshakeCtx);
inline constexpr uint32_t kPluginCallbacksSize = sizeof(PluginCallbacks);
inline constexpr uint32_t kPluginDescriptionSize = sizeof(PluginDescription);

// Results both sides use (the system's codes).
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kMissingObject = 2;
inline constexpr int32_t kBadParam = 3;
inline constexpr int32_t kVersionMismatch = 5;
inline constexpr int32_t kSizeMismatch = 6;
// A provider layer the host does not know, or whose provider cannot be reached.
inline constexpr int32_t kNoProvider = 0x10002;

}  // namespace PluginApi
