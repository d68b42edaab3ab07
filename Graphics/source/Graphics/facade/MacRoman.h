#pragma once

#include <cstdint>

namespace Graphics {

// The Mac OS Roman code of a character (ASCII as itself), or -1 when the
// character set has none.
int MacRomanCode(uint32_t character);

}  // namespace Graphics
