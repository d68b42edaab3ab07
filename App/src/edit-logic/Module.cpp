// The edit module: its classes for the providers and its list of commands,
// which the module's initialisation service registers with the commands
// manager.
#include "caret_commands.h"
#include "service-common/module_entry.h"
