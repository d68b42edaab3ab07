// The Little CMS context the program's colour transforms are made in.
//
// Its one addition to the library is the 8-bit matrix-shaper evaluation
// (three curves, a 3x3 matrix, three curves): the same tables and fixed-point
// steps as the library's own, with the output curves' 16,385-point table made
// once per curve and shared by every transform to the same profile, where the
// library would make it again for each transform.
#pragma once

#include <cstddef>

namespace Core {

// A cmsContext; null when the context could not be made, which the library
// reads as its global context.
void* IccTransformContext();

// How many output-curve tables are held for sharing (for tests).
std::size_t IccSharedOutputTables();

}  // namespace Core
