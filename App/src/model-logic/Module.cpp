// The document side of the logic layer. Documents are made by the document
// manager through the module's factory functions, never by service name, so
// the module registers no class yet.
#include "service-common/module_entry.h"
