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
// Shows the menu on the desktop for view at a point in its window.
bool ShowMenu(Menu* menu, View* view, Point inWindow, MenuItem* positioned);

}  // namespace pk
