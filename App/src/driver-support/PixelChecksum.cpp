/*
 * Folds every pixel into one 64-bit value that depends on their order; no pixels give kOffset.
 */
#include "PixelChecksum.h"

namespace driver {

namespace {
constexpr uint64_t kOffset = 1469598103934665603ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
constexpr int kBytesPerPixel = 4;
constexpr int kBitsPerByte = 8;
constexpr uint32_t kByteMask = 0xFF;
}  // namespace

uint64_t PixelChecksum(const std::vector<uint32_t>& pixels) {
  uint64_t h = kOffset;
  for (uint32_t p : pixels)
    for (int b = 0; b < kBytesPerPixel; ++b) {
      // 0x01020304 goes in as 04, 03, 02, 01, whatever the machine's byte order.
      h ^= (p >> (kBitsPerByte * b)) & kByteMask;
      h *= kFnvPrime;
    }
  return h;
}

}  // namespace driver
