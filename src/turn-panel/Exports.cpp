// The module's entry points. Its start-up registers nothing: the host
// registers the two command classes and places the panel.
#include "TurnPanel.h"

namespace {

constexpr int32_t kRegistered = 0;

[[maybe_unused]] const bool kStarted = [] {
  UI::SetTurnPanelRegistrationState(kRegistered);
  return true;
}();

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT pk::View* CreateTurnPanel() { return UI::CreateTurnPanelView(); }
EXPORT void ReleaseTurnPanel(pk::View* view) { UI::ReleaseTurnPanelView(view); }
EXPORT const char* GetTurnPanelCaptionID() { return UI::TurnPanelCaptionId(); }
EXPORT const ui::Class* GetShowHideRotatePanelCommandClass() { return UI::CommandShowHideRotatePanelClassOf(); }
EXPORT const ui::Class* GetRotatePagesCommandClass() { return UI::CommandRotatePagesClassOf(); }
