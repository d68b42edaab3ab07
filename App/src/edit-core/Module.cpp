// The classes the providers create from this module.
#include "AnnotEditService.h"
#include "CompositeEditObject.h"
#include "EditCoreService.h"
#include "EditObjectPicker.h"
#include "InitEdit.h"
#include "service-common/module_entry.h"

// Each entry ties an implementation class to the name it is created under; the first four names
// must match those that BLInitEditServiceImpl registers with the provider.
SO_REGISTER_CLASS(BLCompositeEditObjectFactoryImpl, "BLCompositeEditObjectFactory");
SO_REGISTER_CLASS(EditCoreServiceImpl, "EditCoreService");
SO_REGISTER_CLASS(EditCoreObjectPickerFactoryImpl, "EditCoreObjectPickerFactory");
SO_REGISTER_CLASS(BLAnnotEditServiceImpl, "BLAnnotEditService");
SO_REGISTER_CLASS(BLInitEditServiceImpl, "BLInitEdit");
