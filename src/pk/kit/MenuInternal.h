// The kit's own calls between menus, the main menu, windows and alerts.
#pragma once

#include <functional>

#include "pk/Menu.h"
#include "pk/View.h"

namespace pk {

// The object an item's action reaches: its own target when that answers,
// else the chain from start (when given), then the key window's chain.
ui::Object* MenuItemTarget(MenuItem* item, View* start);
bool SendMenuItemAction(MenuItem* item, View* start);
// Menu::PerformKeyEquivalent, where an item fires only when allowed accepts
// the object its action would reach (allowed empty: every item).
bool PerformMenuKeyEquivalent(Menu* menu, const pk::Event& e, const std::function<bool(ui::Object*)>& allowed);
// Shows the menu on the desktop for view at a point in its window; closed
// runs once the menu has gone.
bool ShowMenu(Menu* menu, View* view, Point inWindow, MenuItem* positioned, std::function<void()> closed = {});
// The bar a main window shows the main menu in (MenuBar.cpp); the menu the
// bars show; a change of a menu's items or of an item, which the bars
// showing that menu draw again.
ui::Ref<View> MakeMenuBarView();
void SetMenuBarMenu(Menu* menu);
void MenuModelChanged(Menu* menu);

}  // namespace pk
