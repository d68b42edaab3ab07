/*
 * Locks the whole bitmap for reading, writes a P6 header and then three bytes per pixel from row 0
 * down, and unlocks it.
 */
#include "PpmFile.h"

#include <cstddef>
#include <cstdint>
#include <fstream>

namespace driver {

bool WritePpm(const std::string& path, GBitmap* bitmap) {
  SLSizeI size{0, 0};
  bitmap->GetSize(&size);
  const SLRectI all{0, 0, size.width, size.height};
  GLockedData data{};
  // Comes before the file is opened, so a failed lock leaves an existing file untouched.
  if (bitmap->Lock(&all, GLockMode_Read, &data) != 0) return false;
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << size.width << " " << size.height << "\n255\n";
  for (int y = 0; y < size.height; ++y) {
    // stride counts bytes, not pixels.
    const auto* row = reinterpret_cast<const uint32_t*>(data.bits + static_cast<ptrdiff_t>(y) * data.stride);
    for (int x = 0; x < size.width; ++x) {
      const char rgb[3] = {char((row[x] >> 16) & 0xFF), char((row[x] >> 8) & 0xFF), char(row[x] & 0xFF)};
      out.write(rgb, 3);
    }
  }
  bitmap->Unlock();
  return static_cast<bool>(out);
}

}  // namespace driver
