#include "ui/PreferencesWindow.h"

#include <utility>

namespace UI {

namespace {

// Never destroyed: a command may release the window while the process
// exits, after the statics have gone.
PreferencesWindowProvider& Installed() {
  static PreferencesWindowProvider* const provider = new PreferencesWindowProvider;
  return *provider;
}

}  // namespace

PreferencesWindowControllerProtocol::~PreferencesWindowControllerProtocol() = default;

void SetPreferencesWindowProvider(PreferencesWindowProvider provider) { Installed() = std::move(provider); }

PreferencesWindowControllerProtocol* PreferencesWindowSharedController() {
  const PreferencesWindowProvider& provider = Installed();
  return provider.sharedController ? provider.sharedController() : nullptr;
}

void ReleasePreferencesWindowSharedController() {
  const PreferencesWindowProvider& provider = Installed();
  if (provider.releaseSharedController) provider.releaseSharedController();
}

}  // namespace UI
