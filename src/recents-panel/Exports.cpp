// The module's entry points, its start when the window kit loads it and its
// end when it is unloaded.
#include "RecentsModule.h"
#include "service-common/service_object.h"
#include "ui/UiBridgeClient.h"

namespace {

__attribute__((constructor)) void __initialize_recents_panel_module() {
  IUiBridge* bridge = nullptr;
  try {
    bridge = UI::GetIUiBridge();
  } catch (const ServiceObjectException&) {
    // No record deposited: the same as no bridge.
  }
  UI::StartRecentsPanelModule(bridge);
}

__attribute__((destructor)) void __finalize_recents_panel_module() { UI::FinishRecentsPanelModule(); }

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT pk::View* CreateRecentsPanel() { return UI::CreateRecentsPanelView(); }
EXPORT void ReleaseRecentsPanel(pk::View* view) { UI::ReleaseRecentsPanelView(view); }
EXPORT const char* GetRecentsPanelCaptionID() { return UI::RecentsPanelCaptionId(); }
