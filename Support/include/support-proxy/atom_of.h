// Interning a name: the one helper every module uses for the atom of a
// fixed name.
#pragma once

#include <cstdint>
#include <string>

#include "support-proxy/atoms.h"

namespace SL {

// The atom of text, or kNoAtom when the table gives none (its library
// missing, or a failure it reports).
inline uint32_t AtomOf(const char* text) {
  uint32_t atom = kNoAtom;
  return SLGetAtomFromString(text, &atom) == 0 ? atom : kNoAtom;
}
inline uint32_t AtomOf(const std::string& text) { return AtomOf(text.c_str()); }

}  // namespace SL
