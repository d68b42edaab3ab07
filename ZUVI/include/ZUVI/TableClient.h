// A module's view of the document model's four function tables, filled when
// the module is loaded and cleared when it is unloaded.
#pragma once

#include <cstdint>

#include "ZUVI/Wrappers.h"
#include "ZUVI/ZUVI.h"

namespace ZUVI {

// Fills the globals that are still empty; called when the module is loaded.
void InitializeTables();
// Empties the four globals; called when the module is unloaded.
void FinalizeTables();

}  // namespace ZUVI
