// Depositing and fetching the application's IUiBridge record through the
// "UiBridge" service. Compiled into the window kit (and into any library
// that needs its own copy); every copy behaves the same.
#pragma once

#include <cstdint>

#include "ui/UiBridge.h"

namespace UI {

// The atom of "UiBridge", computed once.
__attribute__((visibility("default"))) uint32_t atom_UiBridge();
// 0, or 2 when no service object is found; the service's refusals (12,
// 3) and lookup errors arrive as ServiceObjectException.
__attribute__((visibility("default"))) int32_t StartUiBridge(IUiBridge* bridge);
__attribute__((visibility("default"))) int32_t StopUiBridge();
// The held record, not owned by the caller; null without a service object.
// Throws ServiceObjectException code 2 when no record is held.
__attribute__((visibility("default"))) IUiBridge* GetIUiBridge();

}  // namespace UI
