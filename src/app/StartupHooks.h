// What the start-up and the shutdown reach outside the application: the
// service providers, the renderer, the notification hub, the user settings,
// the temporary folder, the window kit's bridge service and the main menu's
// module. Each hook starts as the process's own; the start-up tests put
// recording fakes in their place and take them out again with Reset.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <boost/shared_ptr.hpp>

#include <Graphics/Runtime.h>

#include "service-common/ServiceProviderClient.h"
#include "support-proxy/settings/settings.h"

struct IUiBridge;

namespace UI {

class MainAppMenu;

struct StartupHooks {
  // Null when no provider knows the name; other lookup errors raise.
  std::function<SP::ServiceObjectPtr(const char* name)> findService;
  std::function<void(const Graphics::RuntimeParameters& requested, Graphics::RuntimeParameters* effective)>
      startRenderer;
  std::function<void()> stopRenderer;
  std::function<int()> preloadModules;
  std::function<void(const char* notice)> notify;
  std::function<boost::shared_ptr<Settings::ISettingsRoot>()> userSettings;
  std::function<std::wstring()> temporaryFolder;
  std::function<int32_t(IUiBridge* bridge)> startUiBridge;
  std::function<int32_t()> stopUiBridge;
  std::function<MainAppMenu*()> createMenuBar;
  std::function<void(MainAppMenu* menu)> releaseMenuBar;

  // The process's own parts.
  void Reset();
};

StartupHooks& Hooks();

// The typed lookup through the hook: null when missing or of another
// interface.
template <class I>
SODetails::BasicServiceObjectPtr<I> FindServiceAs(const char* name) {
  SP::ServiceObjectPtr object = Hooks().findService(name);
  if (!object || object->so_signature != SODetails::GetServiceObjectSignature<I>()) return {};
  return SODetails::BasicServiceObjectPtr<I>(static_cast<I*>(object.get()));
}

}  // namespace UI
