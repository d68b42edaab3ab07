/*
 * Connects each startup hook to the process's real service, renderer, settings, bridge or menu
 * module. Hooks() makes one shared table and fills it through Reset, which can later be called
 * again to undo replacements. Filling the table starts nothing; the work happens when a hook is
 * called.
 */
#include "StartupHooks.h"

#include "MainMenuKeeper.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atoms.h"
#include "support-proxy/path_helper.h"
#include "ui/UiBridgeClient.h"

namespace UI {

namespace {

SP::ServiceObjectPtr FindService(const char* name) {
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString(name, &atom);
  int result = 0;
  unsigned extra = 0;
  SP::ServiceObjectPtr object = SP::GetService_NoThrow(atom, &result, &extra);
  // A name no provider knows is a missing service, for the caller to say
  // so in its own words; a module that is there and fails is an error.
  if (result == SPResult::kNoService) return {};
  // Reached for success as well as for failures other than a missing service, so the check has to
  // come before the object is handed out.
  SP::_CheckServiceProviderApiResult(result, extra, L"ServiceProviderGetServiceObject()");
  return object;
}

void Notify(const char* notice) {
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString(notice, &atom);
  ns::Notify(atom);
}

}  // namespace

void StartupHooks::Reset() {
  findService = &FindService;
  startRenderer = [](const Graphics::RuntimeParameters& requested, Graphics::RuntimeParameters* effective) {
    Graphics::Startup(requested, effective);
  };
  stopRenderer = [] { Graphics::Shutdown(); };
  preloadModules = [] { return ServiceProviderPreloadForceModules(); };
  notify = &Notify;
  userSettings = [] { return Settings::UserSettings(); };
  temporaryFolder = [] { return PathHelper::GetTemporaryDirectory(); };
  startUiBridge = [](IUiBridge* bridge) { return UI::StartUiBridge(bridge); };
  stopUiBridge = [] { return UI::StopUiBridge(); };
  createMenuBar = [] { return DllModuleKeeper::MainMenuDllKeeper::Instance()._CreateMenuBar(); };
  releaseMenuBar = [](MainAppMenu* menu) { DllModuleKeeper::MainMenuDllKeeper::Instance()._ReleaseMenuBar(menu); };
}

StartupHooks& Hooks() {
  // Allocated once and not deleted, so the hooks stay callable from code that runs during process
  // exit.
  static StartupHooks* hooks = [] {
    auto* made = new StartupHooks();
    made->Reset();
    return made;
  }();
  return *hooks;
}

}  // namespace UI
