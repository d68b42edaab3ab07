// The signing module. Its certificates and stores are made by the module's
// own functions, not by the providers; the classes that the providers create
// by name register here.
#include "service-common/module_entry.h"
