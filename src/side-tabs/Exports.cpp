// The module's entry points.
#include "SideTabs.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT UI::SideTabBar* CreateSideTabs(pk::Rect frame) { return new UI::BaseSideTabBarPanel(frame); }

EXPORT void ReleaseSideTabs(UI::SideTabBar* bar) {
  if (bar) bar->Release();
}
