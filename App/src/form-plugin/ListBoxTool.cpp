// The list box tool and selection of a focused list box, both over one
// shared view.
#include "Choice.h"
#include "FieldTool.h"
#include "WidgetAnnotHandler.h"
#include "bl/AutoReg.h"

namespace form_plugin {

namespace {

// A list takes no text and has no menu of its own: its right press and
// release go on to the tools below.
struct ListBoxHooks {
  using View = ListBoxView;
  static constexpr const char* kName = "ListBox";
  static constexpr bool kTakesText = false;
  static constexpr bool kContextMenu = false;
  static bool ReturnFinishes(const View&) { return true; }
};

using ListBoxInputHandler = FieldInputHandler<ListBoxHooks>;
using ListBoxSelection = FieldSelection<ListBoxHooks>;

}  // namespace

ORLO_AUTOREG_INPUT_HANDLER(ListBoxInputHandler, "ListBox")
ORLO_AUTOREG_SELECTION(ListBoxSelection, "ListBox")

}  // namespace form_plugin
