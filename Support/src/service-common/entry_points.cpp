// The two C exports of a service module, over the module's own factory list.
#include "service-common/module_entry.h"

extern "C" SO_EXPORT int32_t CreateServiceObject(uint32_t classAtom, ServiceObject** out) {
  return ServiceObjectDllRegistration::CreateServiceObjectFromList(classAtom, out);
}

extern "C" SO_EXPORT int32_t ReflectServiceObjectInfo(ServiceObjectReflectInfo** first, uint32_t* lastIndex) {
  return ServiceObjectDllRegistration::ReflectServiceObjectInfoFromList(first, lastIndex);
}
