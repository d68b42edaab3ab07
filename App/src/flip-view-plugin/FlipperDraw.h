// What the book's painting offers besides Flipper::Draw.
#pragma once

#include <cstdint>

#include "Flipper.h"

namespace flip {

constexpr int32_t kNotInitialized = 2;

// The two colours of the highlight along the fold, for a pulled corner r
// book units from where the turn would end: a white glow far away that
// darkens to a shade as the corner arrives.
void FlapHighlightColours(float r, uint32_t* c0, uint32_t* c1);

}  // namespace flip
