// The library's exports.
#include "menu-bar/MainAppMenu.h"

#define MENU_BAR_EXPORT extern "C" __attribute__((visibility("default")))

// Detach hands the reference to the caller, who gives it back through ReleaseMenuBar.
MENU_BAR_EXPORT UI::MainAppMenu* CreateMenuBar() { return UI::MainAppMenu::Create().Detach(); }

MENU_BAR_EXPORT void ReleaseMenuBar(UI::MainAppMenu* menu) {
  if (!menu) return;
  // Explicit because Release destroys the menu only when no other reference remains.
  menu->deinitialize();
  menu->Release();
}
