// A folder of one test process under the temporary folder, removed with
// everything in it when the object goes (for a static one: when the process
// ends). Only the process that made it removes it: a forked child that
// exits must not take its parent's files away.
//
// A death test's child in the threadsafe style runs the program afresh and
// dies without running its exit handlers, so a folder of its own would stay
// behind. Such a child instead makes its folder inside its parent's, whose
// path it finds in the environment, and the parent's removal takes both.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace orlo_test {

class ScratchFolder {
 public:
  // prefix names the folder, e.g. "orlo-document-tests"; letters, digits
  // and '-' only, as it also names the environment variable.
  explicit ScratchFolder(const std::string& prefix) : owner_(::getpid()) {
    const std::string variable = VariableFor(prefix);
    std::filesystem::path parent = std::filesystem::temp_directory_path();
    if (const char* inherited = std::getenv(variable.c_str())) {
      // "pid:path" of the process that made it; only its direct children
      // work inside it.
      const std::string value = inherited;
      const auto colon = value.find(':');
      std::error_code ec;
      if (colon != std::string::npos && value.substr(0, colon) == std::to_string(::getppid()) &&
          std::filesystem::is_directory(value.substr(colon + 1), ec))
        parent = value.substr(colon + 1);
    }
    std::string pattern = (parent / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("can't make a folder like " + pattern);
    path_ = pattern;
    variable_ = variable;
    ::setenv(variable_.c_str(), (std::to_string(owner_) + ":" + path_.string()).c_str(), 1);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    if (::getpid() != owner_) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    const char* now = std::getenv(variable_.c_str());
    if (now && now == std::to_string(owner_) + ":" + path_.string()) ::unsetenv(variable_.c_str());
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  static std::string VariableFor(const std::string& prefix) {
    std::string name = "ORLO_SCRATCH_";
    for (char c : prefix) name += std::isalnum(static_cast<unsigned char>(c)) ? char(std::toupper(c)) : '_';
    return name;
  }

  pid_t owner_;
  std::string variable_;
  std::filesystem::path path_;
};

}  // namespace orlo_test
