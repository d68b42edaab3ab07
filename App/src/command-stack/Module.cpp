// The classes the providers create from this module.
#include "CommandsManagerImpl.h"
#include "service-common/module_entry.h"

SO_REGISTER_CLASS(command_stack::CommandsManagerServiceObject, "CommandsManager");
