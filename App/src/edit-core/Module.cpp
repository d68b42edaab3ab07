// The classes the providers create from this module.
#include "CompositeEditObject.h"
#include "service-common/module_entry.h"

SO_REGISTER_CLASS(BLCompositeEditObjectFactoryImpl, "BLCompositeEditObjectFactory");
