// The classes the providers create from this module, and the module's own
// commands, tools and selection type, which its services register.
#include "Actions.h"
#include "AnnotService.h"
#include "Properties.h"
#include "Registries.h"
#include "RootTool.h"
#include "TextCopy.h"
#include "bl/AutoReg.h"
#include "service-common/module_entry.h"

using controller_logic::RootInputHandler;
using controller_logic::TextCopyInputHandler;
using controller_logic::TextCopySelection;

// The registrations stand at file scope, outside the module's namespace, so the factory is written
// with its full name. The name in quotes identifies the command, so it must stay the same as the
// one callers use.
ORLO_AUTOREG_ITEM(_AutoReg_Command, PopupAnnotationChange, "PopupAnnotationChange",
                  ::controller_logic::MakePopupAnnotationChangeFactory())
ORLO_AUTOREG_INPUT_HANDLER(TextCopyInputHandler, "TextCopy")
ORLO_AUTOREG_INPUT_HANDLER(RootInputHandler, "Root")
ORLO_AUTOREG_SELECTION(TextCopySelection, "TextCopy")

SO_REGISTER_CLASS(controller_logic::BLInputServiceImpl, "BLInputService");
SO_REGISTER_CLASS(controller_logic::BLSelectionServiceImpl, "BLSelectionService");
SO_REGISTER_CLASS(controller_logic::BLTextSelectionServiceImpl, "BLTextSelectionService");
SO_REGISTER_CLASS(controller_logic::PDAnnotServiceImpl, "BLPDAnnotService");
// Services are found by the name in quotes, not by the class name. The link handler asks for
// "BLPDActionService" in exactly this spelling and silently does nothing if no service answers to
// it.
SO_REGISTER_CLASS(controller_logic::BLPDActionServiceImpl, "BLPDActionService");
SO_REGISTER_CLASS(controller_logic::BLPropertiesContextImpl, "BLPropertiesContext");
