// The classes the providers create from this module.
#include "service-common/module_entry.h"
