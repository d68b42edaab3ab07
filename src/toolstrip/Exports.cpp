// The library's exports.
#include "toolstrip/ToolbarMenu.h"
#include "toolstrip/ToolbarRegistry.h"

#define TOOLSTRIP_EXPORT extern "C" __attribute__((visibility("default")))

TOOLSTRIP_EXPORT UI::Toolstrip* CreateToolstrip() { return UI::ToolbarMenu::Create().Detach(); }

// Deinitialize is the caller's, before this.
TOOLSTRIP_EXPORT void ReleaseToolstrip(UI::Toolstrip** toolbar) {
  if (!toolbar || !*toolbar) return;
  (*toolbar)->Release();
  *toolbar = nullptr;
}

TOOLSTRIP_EXPORT ui::Object* GetToolbarRegistrationProtocol() { return UI::ToolbarReg::instance(); }

TOOLSTRIP_EXPORT ui::Object* CreateToolbarRegistrationItemProtocol(UI::ToolbarItemTypes type,
                                                                   const UI::ToolbarItemCreateCtx* ctx) {
  return UI::ToolbarRegItem::initWithCtx(ctx, type).Detach();
}

TOOLSTRIP_EXPORT ui::Object* CreateToolbarRegistrationItemProtocolWith(UI::ToolbarItemTypes type,
                                                                       const UI::ToolbarItemCreateExtendedCtx* ctx) {
  return UI::ToolbarRegItem::initWithExtendedCtx(ctx, type).Detach();
}
