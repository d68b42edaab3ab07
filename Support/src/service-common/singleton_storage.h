// The atom table's singleton storage as this module reaches it: the library
// is loaded by name and its exports resolved on each use, so a closed and
// reloaded library is found again.
#pragma once

#include <cstdint>

#include "support/atom_table.h"

namespace SODetails::SingletonStorage {

// 0 when the storage exists; 2 when it or the atom-table library is missing.
int IsAvailable();
int Get(uint32_t id, uint32_t size, void** data);
int Create(uint32_t id, uint32_t size, SLSingletonCallback ctor, SLSingletonCallback dtor);

}  // namespace SODetails::SingletonStorage
