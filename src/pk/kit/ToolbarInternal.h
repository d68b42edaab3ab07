// The kit's own calls between the toolbar and its customisation sheet.
#pragma once

#include <functional>

#include "notice-hub/ObjectModel.h"
#include "pk/Window.h"

namespace pk {

class Toolbar;

// A target for the buttons of the bar and the sheet: its one action calls
// fn with the sender. Buttons do not hold their targets: whoever holds a
// button holds its forwarder too, and clears it before letting it go.
ui::Ref<ui::Object> MakeToolbarForwarder(std::function<void(ui::Object*)> fn);
void ClearToolbarForwarder(ui::Object* forwarder);
ui::Selector ToolbarForwarderAction();
// The customisation sheet for a toolbar, its palette built from the
// delegate (Toolbar::RunCustomizationPalette shows it).
ui::Ref<Window> MakeToolbarConfigPanel(Toolbar* toolbar);

}  // namespace pk
