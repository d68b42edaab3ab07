// The C interface of the three service providers (root, logic layer, user
// interface). A module links one provider and reaches services only through
// these functions; a name the provider does not know goes to its parent.
#pragma once

#include <cstdint>

#include "service-common/service_object.h"

extern "C" {

typedef int (*SPGetModulesRootDirectoryProc)(const wchar_t** folder);
typedef int (*SPSetModulesRootDirectoryProc)(const wchar_t* folder, int to_parent, int to_children, int unused);
typedef int (*SPRegServiceProc)(const char* service, const char* class_name, const char* module,
                                const char* run_type, int force_load);
typedef int (*SPUnregServiceProc)(const char* service, const char* class_name, const char* module,
                                  const char* run_type);
typedef int (*SPLoadModuleProc)(const char* module, void** handle, unsigned* extra);
typedef int (*SPPreloadForceModulesProc)();
typedef int (*SPGetServiceObjectProc)(uint32_t service_atom, ServiceObject** object, unsigned* extra);
struct ServiceProviderAPI;
typedef int (*SPRegChildProc)(const ServiceProviderAPI* child);
typedef int (*SPCleanupProc)();

// How a child provider introduces itself to its parent: ten words.
struct ServiceProviderAPI {
  void* module_instance;
  SPGetModulesRootDirectoryProc GetModulesRootDirectory;
  SPSetModulesRootDirectoryProc SetModulesRootDirectory;
  SPRegServiceProc RegService;
  SPUnregServiceProc UnregService;
  SPLoadModuleProc LoadModule;
  SPPreloadForceModulesProc PreloadForceModules;
  SPGetServiceObjectProc GetServiceObject;
  SPRegChildProc RegChild;
  SPCleanupProc Cleanup;
};

int ServiceProviderGetModulesRootDirectory(const wchar_t** folder);
int ServiceProviderSetModulesRootDirectory(const wchar_t* folder, int to_parent, int to_children, int unused);
int ServiceProviderLoadModule(const char* module, void** handle, unsigned* extra);
int ServiceProviderPreloadForceModules();
int ServiceProviderGetServiceObject(uint32_t service_atom, ServiceObject** object, unsigned* extra);
int ServiceProviderRegService(const char* service, const char* class_name, const char* module, const char* run_type,
                              int force_load);
int ServiceProviderUnregService(const char* service, const char* class_name, const char* module,
                                const char* run_type);
int ServiceProviderRegChild(const ServiceProviderAPI* child);
int ServiceProviderCleanup();

// The process-wide singleton storage, forwarded to the atom table.
int IsSingletonStaticDataStorageAvailable();
int CreateSingletonStaticData(uint32_t id, uint32_t size, void (*ctor)(void*), void (*dtor)(void*));
int GetSingletonStaticData(uint32_t id, uint32_t size, void** data);
int DestroySingletonStaticData(uint32_t id, uint32_t size);
int CleanupSingletonStaticDataStorage();
int NotyfySingletonOnDestroyStaticData(uint32_t id);

}  // extern "C"

// Result codes of the providers (a module's own creation codes 0x10005 to
// 0x10007 are in SOResult).
namespace SPResult {
inline constexpr int kEmptyTable = 0x10004;
inline constexpr int kNoService = 0x10008;
inline constexpr int kModuleNotFound = 0x10009;
inline constexpr int kNoEntryPoint = 0x1000A;
inline constexpr int kNoParentLibrary = 0x1000B;
inline constexpr int kNoParentProcedure = 0x1000C;
inline constexpr int kNoModulesFolder = 0x1000E;
inline constexpr int kNoMatchingRecord = 0x1000F;
inline constexpr int kBusy = 0x10010;
inline constexpr int kCleanedUp = 0x10011;
inline constexpr int kNoParent = 0x10012;
inline constexpr int kNoRecords = 0x10014;
inline constexpr int kNoHolders = 0x10015;
}  // namespace SPResult
