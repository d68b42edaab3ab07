/*
 * Gives the module's services one shared way to fail before they are ready.
 */
#include "Common.h"

namespace controller_logic {

void ThrowNotInitialized(const char* function) {
  throw ServiceObjectException(SOResult::kFailed, L"Not initialized", function, __FILE__, __LINE__);
}

}  // namespace controller_logic
