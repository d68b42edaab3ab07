// The module's one class.
#include "link-store/LinkStore.h"
#include "service-common/module_entry.h"

SO_REGISTER_CLASS(LinkStoreImpl, "LinkStore");
