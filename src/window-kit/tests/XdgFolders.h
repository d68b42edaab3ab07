// Desktop folders of a test's own for the default-application checks: the
// XDG configuration and data folders in a temporary root, our desktop
// entry and a stand-in program for it (xdg-mime takes an entry only when
// its program is installed), the system's MIME database. Everything goes
// back when it ends.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "pk/TestDriver.h"

namespace wkt {

class XdgFolders {
 public:
  explicit XdgFolders(const std::string& name)
      : root(std::filesystem::path(::testing::TempDir()) / (name + "-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(root);
    config = root / "config";
    data = root / "data";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(data / "applications");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root / "etc").c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", ((root / "bin").string() + ":" + oldPath).c_str(), 1);
    AddApplication("orlopdf", "OrloPDF");
  }
  ~XdgFolders() {
    setenv("PATH", oldPath.c_str(), 1);
    std::filesystem::remove_all(root);
  }
  XdgFolders(const XdgFolders&) = delete;
  XdgFolders& operator=(const XdgFolders&) = delete;

  // A desktop entry `program`.desktop for PDF files and its program.
  void AddApplication(const std::string& program, const std::string& title) {
    Write(data / "applications" / (program + ".desktop"), "[Desktop Entry]\nType=Application\nName=" + title +
                                                              "\nExec=" + program + " %f\nMimeType=application/pdf;\n");
    Write(root / "bin" / program, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(root / "bin" / program, std::filesystem::perms::owner_all);
  }
  static void Write(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // What `xdg-mime query default` answers for the type.
  static std::string XdgDefault(const std::string& type) {
    std::string out;
    pk::test::RunTool({"xdg-mime", "query", "default", type}, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

  std::filesystem::path root, config, data;

 private:
  std::string oldPath;
};

}  // namespace wkt
