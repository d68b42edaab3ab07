// The nine C exports of the atom-table library.
#include "AtomTable.h"

// C linkage keeps the names unmangled, and default visibility exports them even where the library
// is built with hidden symbols.
#define ATOM_EXPORT extern "C" __attribute__((visibility("default")))

using AtomBase::AtomsStorage;
using AtomBase::SingletonStaticDataStorage;

// Null and empty text both give atom 0 without touching the table.
ATOM_EXPORT int __AtomTable_SLGetAtomFromString(const char* text, uint32_t* atom) {
  if (!atom) return SOResult::kInvalidArgument;
  if (!text || !*text) {
    *atom = 0;
    return SOResult::kOk;
  }
  *atom = AtomsStorage::Instance().Insert(text);
  return SOResult::kOk;
}

// The text belongs to the table and must not be freed by the caller. On a refusal *text keeps its
// old value.
ATOM_EXPORT int __AtomTable_SLGetStringFromAtom(uint32_t atom, const char** text) {
  if (!text) return SOResult::kInvalidArgument;
  if (atom == AtomBase::kNoAtom) {
    *text = nullptr;
    return SOResult::kOk;
  }
  const std::string* s = AtomsStorage::Instance().Get(atom);
  // An atom never issued has no text; refused rather than read out of range.
  if (!s) return SOResult::kIndexOutOfRange;
  *text = s->c_str();
  return SOResult::kOk;
}

// Needs no checks of its own, as the function it calls refuses null pointers and a zero count.
ATOM_EXPORT int __AtomTable_CalculateSequenceHash(const void* bytes, uint32_t count, uint32_t* hash) {
  return AtomBase::CalculateSequenceHash(bytes, count, hash);
}

ATOM_EXPORT int __AtomTable_IsSingletonStaticDataStorageAvailable() {
  // The first call constructs the storage.
  SingletonStaticDataStorage::Instance();
  return SOResult::kOk;
}

ATOM_EXPORT int __AtomTable_CreateSingletonStaticData(uint32_t id, uint32_t size, SLSingletonCallback ctor,
                                                      SLSingletonCallback dtor) {
  // A null dtor is allowed: the block is then freed with its entry and no callback runs.
  if (id == 0 || size == 0 || !ctor) return SOResult::kInvalidArgument;
  return SingletonStaticDataStorage::Instance().CreateSingletonStaticData(id, size, ctor, dtor);
}

ATOM_EXPORT int __AtomTable_GetSingletonStaticData(uint32_t id, uint32_t size, void** data) {
  // The storage writes through data unchecked, so null has to stop here.
  if (id == 0 || size == 0 || !data) return SOResult::kInvalidArgument;
  return SingletonStaticDataStorage::Instance().GetSingletonStaticData(id, size, data);
}

ATOM_EXPORT int __AtomTable_DestroySingletonStaticData(uint32_t id, uint32_t size) {
  if (id == 0 || size == 0) return SOResult::kInvalidArgument;
  return SingletonStaticDataStorage::Instance().DestroySingletonStaticData(id, size);
}

ATOM_EXPORT int __AtomTable_CleanupSingletonStaticDataStorage() {
  // Destroy reports a failure for an empty storage. That answer is dropped, so cleaning up twice
  // succeeds.
  SingletonStaticDataStorage::Instance().Destroy();
  return SOResult::kOk;
}

ATOM_EXPORT int __AtomTable_NotyfySingletonOnDestroyStaticData(uint32_t id) {
  if (id == 0) return SOResult::kInvalidArgument;
  // An unknown id is not found only while the storage is empty; beside other entries it is kOk.
  return SingletonStaticDataStorage::Instance().NotyfySingletonOnDestroyStaticData(id);
}
