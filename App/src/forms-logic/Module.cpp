// The one class the providers create from this module by name; everything
// else is reached through the lists that its initialisation applies.
#include "InitForms.h"
#include "service-common/module_entry.h"

SO_REGISTER_CLASS(BLFieldsPluginInitServiceImpl, "BLInitForms");
