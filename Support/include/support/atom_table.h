// The C exports of the atom-table library (atom-table.so). Modules never link
// it; they load it by name and resolve these functions.
#pragma once

#include <cstdint>

extern "C" {

typedef void (*SLSingletonCallback)(void* block);

int __AtomTable_SLGetAtomFromString(const char* text, uint32_t* atom);
int __AtomTable_SLGetStringFromAtom(uint32_t atom, const char** text);
int __AtomTable_CalculateSequenceHash(const void* bytes, uint32_t count, uint32_t* hash);
int __AtomTable_IsSingletonStaticDataStorageAvailable();
int __AtomTable_CreateSingletonStaticData(uint32_t id, uint32_t size, SLSingletonCallback ctor,
                                          SLSingletonCallback dtor);
int __AtomTable_GetSingletonStaticData(uint32_t id, uint32_t size, void** data);
int __AtomTable_DestroySingletonStaticData(uint32_t id, uint32_t size);
int __AtomTable_CleanupSingletonStaticDataStorage();
int __AtomTable_NotyfySingletonOnDestroyStaticData(uint32_t id);

}

// What the singleton data storage answers besides the shared results
// (SOResult): an entry asked for, or destroyed, with another size than it
// was created with.
namespace SingletonResult {
inline constexpr int kSizeMismatch = 6;
inline constexpr int kDestroyedWithOtherSize = 4;
}  // namespace SingletonResult

// Names of the library and its exports, as the loaders look them up.
namespace AtomTableNames {
inline constexpr const char* kLibrary = "atom-table.so";
}
