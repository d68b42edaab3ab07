// The combo box tool and selection of a focused combo box, both over one
// shared view.
#include "Choice.h"
#include "FieldTool.h"
#include "WidgetAnnotHandler.h"
#include "bl/AutoReg.h"

namespace form_plugin {

namespace {

struct ComboBoxHooks {
  using View = ComboBoxView;
  static constexpr const char* kName = "ComboBox";
  static constexpr bool kTakesText = true;
  static constexpr bool kContextMenu = true;
  static bool ReturnFinishes(const View&) { return true; }
};

using ComboBoxInputHandler = FieldInputHandler<ComboBoxHooks>;
using ComboBoxSelection = FieldSelection<ComboBoxHooks>;

}  // namespace

ORLO_AUTOREG_INPUT_HANDLER(ComboBoxInputHandler, "ComboBox")
ORLO_AUTOREG_SELECTION(ComboBoxSelection, "ComboBox")

}  // namespace form_plugin
