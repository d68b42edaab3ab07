// The edit module: its classes for the providers and its lists of commands,
// tools and selections, which the module's initialisation service registers
// with the logic layer.
#include "EditLogicService.h"
#include "TextEditObjectImpl.h"
#include "caret_commands.h"
#include "service-common/module_entry.h"

SO_REGISTER_CLASS(edit_logic::EditLogicServiceImpl, "EditLogicService");
SO_REGISTER_CLASS(edit_logic::BLInitEditModuleServiceImpl, "BLInitEditModule");
SO_REGISTER_CLASS(edit_logic::BLTextEditObjectFactoryImpl, "BLTextEditObjectFactory");
