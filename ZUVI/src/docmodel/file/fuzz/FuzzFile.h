// What the file-layer fuzz targets share: the input written to a file of
// this process, as the file layer reads only files.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace Core::fuzz {

// A file in the temporary folder named by the process and what it holds,
// removed when the process ends normally. A run that ends on a finding
// leaves it: scripts/fuzz gives each run a temporary folder of its own and
// removes that afterwards.
class InputFile {
 public:
  explicit InputFile(const char* what)
      : path_(Folder() + "/orlo-fuzz-" + std::to_string(::getpid()) + "-" + what + ".pdf") {}
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { std::remove(path_.c_str()); }

  const std::string& path() const { return path_; }

 private:
  static std::string Folder() {
    std::error_code ec;
    const auto dir = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : dir.string();
  }

  std::string path_;
};

inline bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace Core::fuzz
