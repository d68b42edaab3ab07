// The user settings file of a program's home for tests that start the
// program: the default-application prompt, which a first start shows, is
// off unless the test asks for it; `layout` may add values of the layout
// options group (JSON objects of the file's value form, comma-separated).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace orlo_test {

inline void WriteUserSettings(const std::string& home, bool defaultAppPrompt = false, const std::string& layout = "") {
  const std::filesystem::path folder = std::filesystem::path(home) / ".orlopdf";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "settings-user.json")
      << R"({"format": "OrloPDF settings", "version": 1, "values": [], "sections": [
      {"name": "Orlo PDF", "values": [], "sections": [{"name": "Options", "values": [], "sections": [
        {"name": "General", "values": [{"key": "Show window allow Orlo as default to open PDF", "type": 1, "value": )"
      << (defaultAppPrompt ? 1 : 0) << R"(}], "sections": []},
        {"name": "Layout", "values": [)"
      << layout << R"(], "sections": []}]}]}]})";
}

}  // namespace orlo_test
