// The checksum `zuvi-render --bench --checksum` prints for a page.
#pragma once

#include <cstdint>
#include <vector>

namespace driver {

// FNV-1a's steps over the bytes of 0xAARRGGBB pixels, each pixel low byte
// first, from the offset 1469598103934665603 that the driver has always used
// (not FNV's own basis), so that checksums recorded before still compare.
uint64_t PixelChecksum(const std::vector<uint32_t>& pixels);

}  // namespace driver
