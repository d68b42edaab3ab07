// The module's entry points and its start when the window kit loads it.
#include "ReviewPanel.h"
#include "service-common/service_object.h"
#include "ui/UiBridgeClient.h"

namespace {

__attribute__((constructor)) void __initialize_comments_panel_module() {
  IUiBridge* bridge = nullptr;
  try {
    bridge = UI::GetIUiBridge();
  } catch (const ServiceObjectException&) {
    // No record deposited: the same as no bridge.
  }
  UI::SetCommentsPanelRegistrationState(UI::InitializeCommentsPanelModule(bridge));
}

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT pk::View* CreateCommentsPanel() { return UI::CreateCommentsPanelView(); }
EXPORT void ReleaseCommentsPanel(pk::View* view) { UI::ReleaseCommentsPanelView(view); }
EXPORT const char* GetCommentsPanelCaptionID() { return UI::CommentsPanelCaptionId(); }
EXPORT void BLInitCommentsPanelInputeHandlers() { UI::InitCommentsPanelInputHandlers(); }
EXPORT void BLDoneCommentsPanelInputHandlers() { UI::DoneCommentsPanelInputHandlers(); }
