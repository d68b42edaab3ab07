// Module entry points: a service module creates its objects by class atom
// and reports the classes it offers. Each creatable class registers one
// static factory item while the module is loaded:
//
//   SO_REGISTER_CLASS(BLDrawingServiceImpl, "BLDrawingService");
//
// A module gets the two exported C functions from the object library
// `service-common-entry-points` (`$<TARGET_OBJECTS:service-common-entry-points>`
// among its sources, or linked), and lets them through its export list
// together with the exception type that crosses modules:
//
//   orlo_exports(mymodule SYMBOLS CreateServiceObject ReflectServiceObjectInfo
//     CXX "typeinfo for ServiceObjectException" "typeinfo name for ServiceObjectException")
#pragma once

#include <cstdint>
#include <functional>

#include "service-common/service_object.h"

extern "C" {

struct ServiceObjectReflectInfo {
  uint32_t atom;     // 0xFFFFFFFF while the item's atom is unresolved
  const char* name;
};

// Exported by every service module. Exceptions of the creation pass through.
SO_EXPORT int32_t CreateServiceObject(uint32_t classAtom, ServiceObject** out);
SO_EXPORT int32_t ReflectServiceObjectInfo(ServiceObjectReflectInfo** first, uint32_t* lastIndex);

typedef int32_t (*CreateServiceObjectProc)(uint32_t, ServiceObject**);
typedef int32_t (*ReflectServiceObjectInfoProc)(ServiceObjectReflectInfo**, uint32_t*);
}

namespace ServiceObjectDllRegistration {

struct ServiceObjectImplementationFactoryItem {
  using Creator = std::function<SODetails::BasicServiceObjectPtr<ServiceObject>()>;

  // Fills the item and links it at the front of the module's list. The
  // destructor (at module exit) destroys the creation function only.
  ServiceObjectImplementationFactoryItem(const char* className, Creator creator);
  ServiceObjectImplementationFactoryItem(const ServiceObjectImplementationFactoryItem&) = delete;
  ServiceObjectImplementationFactoryItem& operator=(const ServiceObjectImplementationFactoryItem&) = delete;

  const char* name;
  uint32_t atom;
  Creator create;
  ServiceObjectImplementationFactoryItem* next;

  struct Root {
    static ServiceObjectImplementationFactoryItem* _root;
  };

  // The first item whose atom is `atom`, resolving unresolved atoms on the way.
  static ServiceObjectImplementationFactoryItem* Find(uint32_t atom);
};

// The bodies of the two exports, over this module's list.
int32_t CreateServiceObjectFromList(uint32_t classAtom, ServiceObject** out);
int32_t ReflectServiceObjectInfoFromList(ServiceObjectReflectInfo** first, uint32_t* lastIndex);

}  // namespace ServiceObjectDllRegistration

#define SO_REGISTER_CLASS_CAT2(a, b) a##b
#define SO_REGISTER_CLASS_CAT(a, b) SO_REGISTER_CLASS_CAT2(a, b)
#define SO_REGISTER_CLASS(Impl, ClassName)                                                          \
  static ::ServiceObjectDllRegistration::ServiceObjectImplementationFactoryItem SO_REGISTER_CLASS_CAT( \
      _soFactoryItem_, __LINE__)(ClassName, [] { return Impl::CreateInstance(); })
