// Locale discovery runs once per process and reads the resources folder next
// to the executable, so each scenario runs the current test again in a
// bundle tree of its own: a copy of this program, the staged modules, and a
// localization folder made from the fixtures.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace locale_bundle {

namespace fs = std::filesystem;

// One folder of the localization tree: the info.json of fixture `fixture`
// (none when empty) and the compiled catalogue `catalogue` ("" for none,
// "(empty)" for an empty file).
struct Folder {
  std::string name;
  std::string fixture;
  std::string catalogue;
};

inline bool InChild() { return std::getenv("ORLO_LOCALE_BUNDLE") != nullptr; }

// Runs the current test alone in the program `exe` with the environment
// settings `env` ("NAME='value' ..."), expects it to pass, and removes the
// folder `root` afterwards.
inline void RunCurrentTestAs(const fs::path& exe, const fs::path& root, const std::string& env) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path out = root / "out.txt";
  const std::string cmd = "env " + env + " '" + exe.string() + "' --gtest_filter='" + info->test_suite_name() + "." +
                          info->name() + "' >'" + out.string() + "' 2>&1";
  const int raw = std::system(cmd.c_str());
  std::stringstream text;
  text << std::ifstream(out).rdbuf();
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << text.str();
  EXPECT_NE(text.str().find("[  PASSED  ] 1 test"), std::string::npos) << text.str();
  std::error_code ec;
  fs::remove_all(root, ec);
}

// Runs the current test in a new bundle with `folders` in its localization
// folder (or no such folder) and the staged modules but `without_modules`;
// the test's own body then runs there, where InChild() is true. With
// `with_resources` the staged resources but the localization folder come
// along, for a test that opens documents.
inline void RunCurrentTestInBundle(const std::vector<Folder>& folders, bool with_localization = true,
                                   const std::set<std::string>& without_modules = {}, bool with_resources = false) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "orlo-locale-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path root = tmpl, bundle = root / "bundle", home = root / "home";
  fs::create_directories(bundle / "tests");
  fs::create_directories(bundle / "Frameworks");
  fs::create_directories(home);
  const fs::path exe = bundle / "tests" / fs::read_symlink("/proc/self/exe").filename();
  fs::copy_file("/proc/self/exe", exe);
  for (const auto& entry : fs::directory_iterator(fs::path(ORLO_STAGE_DIR) / "Frameworks"))
    if (!without_modules.count(entry.path().filename().string()))
      fs::create_symlink(entry.path(), bundle / "Frameworks" / entry.path().filename());
  const fs::path tree = bundle / "Resources" / "localization";
  fs::create_directories(bundle / "Resources");
  if (with_resources)
    for (const auto& entry : fs::directory_iterator(fs::path(ORLO_STAGE_DIR) / "Resources"))
      if (entry.path().filename() != "localization")
        fs::create_symlink(entry.path(), bundle / "Resources" / entry.path().filename());
  if (with_localization) fs::create_directories(tree);
  for (const Folder& f : folders) {
    fs::create_directories(tree / f.name);
    if (!f.fixture.empty())
      fs::copy_file(fs::path(LOCALE_DATA_DIR) / "locales" / f.fixture / "info.json", tree / f.name / "info.json");
    if (f.catalogue == "(empty)") std::ofstream(tree / f.name / "messages.mo");
    else if (!f.catalogue.empty())
      fs::copy_file(fs::path(LOCALE_CATALOGUE_DIR) / (f.catalogue + ".mo"), tree / f.name / "messages.mo");
  }

  RunCurrentTestAs(exe, root, "HOME='" + home.string() + "' ORLO_LOCALE_BUNDLE=1");
}

}  // namespace locale_bundle
