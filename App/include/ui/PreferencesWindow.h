// The one preferences window of the process, as the commands reach it: the
// module that builds the window installs its shared controller's maker and
// release here; until one is installed there is no preferences window.
// Main thread only.
#pragma once

#include <functional>

#include "notice-hub/ObjectModel.h"
#include "ui/WindowKitApi.h"

namespace UI {

class WINDOW_KIT_API PreferencesWindowControllerProtocol {
 public:
  virtual ~PreferencesWindowControllerProtocol();
  // Brings the window up (again in front when it is up already).
  virtual void showWindow(ui::Object* sender) = 0;
};

struct PreferencesWindowProvider {
  // Made on first use, then the same one until released.
  std::function<PreferencesWindowControllerProtocol*()> sharedController;
  std::function<void()> releaseSharedController;
};

// An empty provider removes the one installed.
WINDOW_KIT_API void SetPreferencesWindowProvider(PreferencesWindowProvider provider);
// Null without a provider.
WINDOW_KIT_API PreferencesWindowControllerProtocol* PreferencesWindowSharedController();
WINDOW_KIT_API void ReleasePreferencesWindowSharedController();

}  // namespace UI
