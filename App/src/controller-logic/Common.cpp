#include "Common.h"

namespace controller_logic {

uint32_t AtomOf(const char* name) {
  uint32_t atom = kNoAtom;
  SLGetAtomFromString(name, &atom);
  return atom;
}

void ThrowNotInitialized(const char* function) {
  throw ServiceObjectException(SOResult::kFailed, L"Not initialized", function, __FILE__, __LINE__);
}

}  // namespace controller_logic
