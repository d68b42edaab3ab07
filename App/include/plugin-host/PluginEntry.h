// The plug-in side of the host protocol, linked into every plug-in as the
// static library `plugin-entry`: it exports PluginMain, answers the
// handshake and fills the callbacks table. A plug-in supplies only its
// plug-in object:
//
//   class MyPlugin : public PluginEntry::Plugin { ... };
//   std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() {
//     return std::make_unique<MyPlugin>();
//   }
//
// The object is made in PluginMain and destroyed by the clean-up call.
#pragma once

#include <cstdint>
#include <memory>

#include "plugin-host/PluginApi.h"

namespace PluginEntry {

class Plugin {
 public:
  virtual ~Plugin() = default;

  virtual uint32_t Type() const = 0;
  virtual uint32_t Version() const = 0;
  // Lives as long as the object; null is refused by the host.
  virtual const PluginDescription* Description() const = 0;
  // The API version the plug-in was built for.
  virtual uint32_t ApiVersion() const { return PluginApi::kApiVersion; }

  // The plug-in's own start-up at the end of the handshake, when the host
  // callbacks are known; a non-zero code fails the handshake.
  virtual int32_t Startup() { return PluginApi::kOk; }
  virtual int32_t Register() { return PluginApi::kOk; }
  virtual int32_t UnRegister() { return PluginApi::kOk; }
  virtual int32_t Init() { return PluginApi::kOk; }
  virtual int32_t DeInit() { return PluginApi::kOk; }
  virtual int32_t Hibernate() { return PluginApi::kOk; }
};

// Defined by the plug-in; null when its object cannot be made.
std::unique_ptr<Plugin> CreatePlugin();

// The host as the handshake introduced it; every call answers 2 before the
// handshake.
namespace Host {
int32_t GetServiceObject(SPType layer, uint32_t serviceAtom, ServiceObject** out);
int32_t AddService(SPType layer, const char* service, const char* className, const char* module,
                   const char* instancing, int forceLoad);
int32_t RemoveService(SPType layer, const char* service, const char* className, const char* module,
                      const char* instancing);
int32_t GetAtomFromString(const char* text, uint32_t* atom);
// The host context (the plug-in's id at the host).
uint32_t Context();
}  // namespace Host

}  // namespace PluginEntry
