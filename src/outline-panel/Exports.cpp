// The module's entry points and its start-up when the window kit loads it.
#include "BookmarkPanel.h"
#include "service-common/service_object.h"
#include "ui/UiBridgeClient.h"

namespace {

// Runs once, at load: what it finds of the bridge record decides whether
// the exports make panels.
[[maybe_unused]] const bool kStarted = [] {
  IUiBridge* bridge = nullptr;
  try {
    bridge = UI::GetIUiBridge();
  } catch (const ServiceObjectException&) {
    // No record deposited: the same as no bridge.
  }
  UI::SetOutlinePanelRegistrationState(UI::InitializeOutlinePanelModule(bridge));
  return true;
}();

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT pk::View* CreateOutlinePanel() { return UI::CreateOutlinePanelView(); }
EXPORT void ReleaseOutlinePanel(pk::View* view) { UI::ReleaseOutlinePanelView(view); }
EXPORT const char* GetOutlinePanelCaptionID() { return UI::OutlinePanelCaptionId(); }
