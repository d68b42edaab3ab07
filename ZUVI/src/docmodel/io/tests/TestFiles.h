// A scratch folder per test program, removed at exit.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testfiles {

// The folder is made on the first call and removed when the static is destroyed at exit; the
// process id keeps programs running at once apart.
inline const std::filesystem::path& Dir() {
  static struct Holder {
    std::filesystem::path dir;
    Holder() {
      dir = std::filesystem::temp_directory_path() / ("orlo-io-" + std::to_string(getpid()));
      std::filesystem::create_directories(dir);
    }
    ~Holder() {
      // With an error code remove_all reports failure without throwing, which would end the
      // program in a destructor.
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } holder;
  return holder.dir;
}

inline std::wstring Path(const std::string& name) { return (Dir() / name).wstring(); }

inline std::wstring Make(const std::string& name, const std::string& content) {
  // The temporary stream closes with this statement, so the content is written out before the path
  // is returned.
  std::ofstream(Dir() / name, std::ios::binary) << content;
  return Path(name);
}

inline std::string Read(const std::string& name) {
  std::ifstream in(Dir() / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testfiles
