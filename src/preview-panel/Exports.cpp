// The module's entry points and its start-up when the window kit loads it.
#include "DocumentPreview.h"
#include "service-common/service_object.h"
#include "ui/UiBridgeClient.h"

namespace {

// Runs once, at load, after the other files' set-up: what it finds of the
// bridge record decides whether the exports make panels.
[[maybe_unused]] const bool kStarted = [] {
  IUiBridge* bridge = nullptr;
  try {
    bridge = UI::GetIUiBridge();
  } catch (const ServiceObjectException&) {
    // No record deposited: the same as no bridge.
  }
  UI::SetPreviewPanelRegistrationState(UI::InitializePreviewPanelModule(bridge));
  return true;
}();

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT UI::DocumentPreviewController* CreateDocumentPreviewPanelController(UI::IDocumentController* controller) {
  return UI::CreatePreviewController(controller);
}
EXPORT void ReleaseDocumentPreviewPanelController(UI::DocumentPreviewController** controller) {
  UI::ReleasePreviewController(controller);
}
EXPORT const char* GetDocumentPreviewPanelCaptionID() { return UI::PreviewPanelCaptionId(); }
