// The module's entry points.
#include "PanelsManager.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

// Both getters lend the pointer without adding a reference; GetPanelsManager gives null before
// creation and after release.
EXPORT ui::Object* CreatedPanelsManager() { return UI::PanelsManager::createSharedPanelsManager(); }
EXPORT ui::Object* GetPanelsManager() { return UI::PanelsManager::sharedPanelsManager(); }
EXPORT void ReleasePanelsManager() { UI::PanelsManager::releaseSharedPanelsManager(); }
