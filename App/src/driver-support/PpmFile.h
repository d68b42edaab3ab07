// A bitmap of the render service written as a binary PPM, for the drivers.
#pragma once

#include <string>

#include "render-service/GBitmap.h"

namespace driver {

// Opaque pixels as they are; others over black, as a PPM has no alpha.
// False when the bitmap can't be read or the file can't be written.
bool WritePpm(const std::string& path, GBitmap* bitmap);

}  // namespace driver
