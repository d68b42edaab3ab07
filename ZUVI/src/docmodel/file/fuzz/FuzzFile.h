// What the file-layer fuzz targets share: the input written to a file of
// this process, as the file layer reads only files.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Core::fuzz {

inline std::string InputPath(const char* what) {
  return "/tmp/orlo-fuzz-" + std::to_string(::getpid()) + "-" + what + ".pdf";
}

inline bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace Core::fuzz
