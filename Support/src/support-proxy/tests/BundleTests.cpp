// Runs the support-layer check program inside a bundle tree made for each
// test, with a home folder of its own, so that folders, temporary names and
// the module search are seen exactly as an installed program sees them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support-proxy/dll_module.h"

namespace fs = std::filesystem;

namespace {

// What one run of the check program left behind; values holds the output lines of the form
// key=value.
struct Result {
  int status = -1;
  std::string out, err;
  std::map<std::string, std::string> values;
};

// Each test gets a fresh tree, so folders and files made by one run cannot affect another test.
// Runs within one test share the tree, and some tests depend on that.
class Bundle : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orlo-bundle-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so tmpl holds the real folder name only after
    // this call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    // A non-ASCII name on the way, as users' folders have.
    bundle_ = root_ / "Bündel";
    // The space checks that paths survive quoting and are not split on the way.
    home_ = root_ / "home with space";
    fs::create_directories(bundle_ / "bin");
    fs::create_directories(bundle_ / "Frameworks");
    fs::create_directories(bundle_ / "PlugIns");
    fs::create_directories(home_);
    // Copied rather than linked: PathHelper reads /proc/self/exe, which names the resolved file,
    // so a symbolic link would lead it to the stage folder instead of this bundle.
    fs::copy_file(Stage() / "bin/orlo-support-check", bundle_ / "bin/orlo-support-check");
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code form does not throw, so a failed clean-up does not fail the test.
    fs::remove_all(root_, ec);
  }

  static fs::path Stage() { return ORLO_STAGE_DIR; }
  void AddAtomTable() { fs::copy_file(Stage() / "Frameworks/atom-table.so", bundle_ / "Frameworks/atom-table.so"); }
  // which selects the fixture's content and as its file name. Two different fixtures can therefore
  // have the same name in two folders, and the output tells which one was loaded.
  void AddFixture(const char* which, const fs::path& folder, const char* as) {
    fs::copy_file(Stage() / "tests/fixtures" / (std::string("fixture-") + which + ".so"), bundle_ / folder / as);
  }

  Result Run(const std::string& args, const std::string& env = "") {
    const fs::path out = root_ / "out.txt", err = root_ / "err.txt";
    // An empty XDG_CONFIG_HOME counts as unset in DoGetDocuments, so the tester's own settings
    // stay out. env comes later and can override both variables. args reaches the shell unquoted,
    // so a test must quote paths itself.
    const std::string cmd = "env HOME='" + home_.string() + "' XDG_CONFIG_HOME= " + env + " '" +
                            (bundle_ / "bin/orlo-support-check").string() + "' " + args + " >'" + out.string() +
                            "' 2>'" + err.string() + "'";
    Result r;
    const int raw = std::system(cmd.c_str());
    // -1 marks a shell that did not exit normally; it cannot be mistaken for an exit status, which
    // runs from 0 to 255.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
      // Splits at the first equals sign, so a value may contain more of them. A line such as "atom
      // rc=2 value=43981" gets the key "atom rc", which is why the atom tests search the raw
      // output instead.
      const auto eq = line.find('=');
      if (eq != std::string::npos) r.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return r;
  }
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static unsigned Mode(const fs::path& p) {
    struct stat st;
    // 0xFFFF is larger than any masked mode, so a missing entry never equals an expected one.
    return stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0xFFFF;
  }

  fs::path root_, bundle_, home_;
};

TEST_F(Bundle, FoldersFollowTheBundleAndTheHomeFolder) {
  AddAtomTable();
  const Result r = Run("paths");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string b = bundle_.string(), h = home_.string();
  // at throws for a key the program did not print, so a missing line fails the test instead of
  // comparing an empty string.
  EXPECT_EQ(r.values.at("app"), b + "/bin");
  EXPECT_EQ(r.values.at("resources"), b + "/Resources");
  EXPECT_EQ(r.values.at("core"), b + "/Resources/Core");
  // The path is compared as text, and PathHelper joins "../Frameworks" without resolving it.
  EXPECT_EQ(r.values.at("frameworks"), b + "/bin/../Frameworks");
  EXPECT_EQ(r.values.at("plugins"), b + "/PlugIns");
  EXPECT_EQ(r.values.at("home"), h);
  // The new home has no user-dirs file, so this is the fallback name.
  EXPECT_EQ(r.values.at("documents"), h + "/Documents");
  EXPECT_EQ(r.values.at("userdata"), h + "/.orlopdf");
  EXPECT_EQ(r.values.at("temporary"), h + "/.orlopdf/Temporary PDF Files");
  // SetUp does not make Resources, so the program created both levels when asked for the paths.
  EXPECT_TRUE(fs::is_directory(bundle_ / "Resources/Core"));
  // The user's own folders are private to the user.
  EXPECT_EQ(Mode(home_ / ".orlopdf"), 0700u);
  // Both modes are checked because the outer folder is private only if it was created in its own
  // step before the inner one.
  EXPECT_EQ(Mode(home_ / ".orlopdf/Temporary PDF Files"), 0700u);
}

// Any existing entry ends folder creation early, and the failure to create the temporary folder
// beneath a file is dropped, so the run still succeeds and reports the usual path.
TEST_F(Bundle, AFileWhereTheUserDataFolderShouldBeIsLeftAlone) {
  AddAtomTable();
  std::ofstream(home_ / ".orlopdf") << "not a folder";
  const Result r = Run("paths");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.values.at("userdata"), home_.string() + "/.orlopdf");
  EXPECT_TRUE(fs::is_regular_file(home_ / ".orlopdf"));
  EXPECT_EQ(Slurp(home_ / ".orlopdf"), "not a folder");
}

TEST_F(Bundle, TemporaryAndUniqueNames) {
  AddAtomTable();
  const Result r = Run("temp");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string temp = home_.string() + "/.orlopdf/Temporary PDF Files/";
  const std::string f1 = r.values.at("file1"), f2 = r.values.at("file2");
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  EXPECT_EQ(f1.rfind(temp, 0), 0u) << f1;
  EXPECT_EQ(f1.substr(f1.size() - 4), ".pdf");
  // 36 is the length of a GUID without braces, 32 digits and 4 hyphens; the other 4 are ".pdf".
  EXPECT_EQ(f1.size(), temp.size() + 36 + 4);
  EXPECT_NE(f1, f2);
  // The path is only reserved by name; no file is made for it.
  EXPECT_FALSE(fs::exists(f1));
  const std::string name = r.values.at("name");
  EXPECT_EQ(name.size(), 36u + 4u);
  EXPECT_EQ(name.find('/'), std::string::npos);
  const std::string folder = r.values.at("folder");
  EXPECT_EQ(folder.rfind(temp, 0), 0u);
  // Unlike the file paths above, the folder is really created, by mkdir with mode 0700.
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(Mode(folder), 0700u);
  const std::string unique = r.values.at("unique");
  EXPECT_EQ(unique.size(), 36u);
  EXPECT_EQ(unique.find_first_of("{}"), std::string::npos);
  // Naming the configuration file creates nothing.
  EXPECT_EQ(r.values.at("pluginsconfig"), home_.string() + "/.orlopdf/plugins_config.json");
  EXPECT_FALSE(fs::exists(home_ / ".orlopdf/plugins_config.json"));
  EXPECT_TRUE(fs::is_directory(r.values.at("fontcache")));
}

TEST_F(Bundle, TemporaryFolderIsClearedAndAFailureIsReported) {
  AddAtomTable();
  const fs::path temp = home_ / ".orlopdf/Temporary PDF Files";
  fs::create_directories(temp / "nested");
  std::ofstream(temp / "nested/left-over.pdf") << "%PDF-1.4";
  Result r = Run("clear-temp");
  EXPECT_EQ(r.status, 0) << r.err;
  // The folder itself must go, not just what it held.
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_TRUE(r.err.empty()) << r.err;

  // A user-data "folder" that is a file: the temporary folder cannot be reached.
  fs::remove_all(home_ / ".orlopdf");
  // Creating the folder under a file fails without a report, so the trouble first shows when
  // ClearTemporaryDirectory tries to remove it. Its message is compared in full.
  std::ofstream(home_ / ".orlopdf") << "x";
  r = Run("clear-temp");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\n\nFailed to clear Temporary Directory :(\n\n");
}

// Leaves out AddAtomTable on purpose. 43981 is ABCD in hexadecimal, so the atom and hash lines
// show the same number.
TEST_F(Bundle, AtomEntryPointsAnswerTwoWithoutTheAtomTable) {
  const Result r = Run("atoms name");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("atom rc=2 value=43981"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("text rc=2 untouched=1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("hash rc=2 value=0000ABCD"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("watom rc=2 value=43981"), std::string::npos) << r.out;
}

// The run differs from the one before only by the library in Frameworks, so the changed answers
// come from it.
TEST_F(Bundle, AtomEntryPointsReachTheAtomTableInFrameworks) {
  AddAtomTable();
  const Result r = Run("atoms name");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("atom rc=0 value=1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("hash rc=0 value=FB515711"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("watom rc=0 value=2"), std::string::npos) << r.out;
}

TEST_F(Bundle, ModuleSearchOrder) {
  AddAtomTable();
  // The PlugIns copy must be tried alone first: once Frameworks holds the same name, that copy is
  // taken and the fallback can no longer be seen.
  AddFixture("plugins", "PlugIns", "probe.so");
  Result r = Run("load probe.so");
  EXPECT_EQ(r.out, "loaded plugins\n");
  AddFixture("frameworks", "Frameworks", "probe.so");
  r = Run("load probe.so");
  EXPECT_EQ(r.out, "loaded frameworks\n");
  // A full path that does not exist is still found by its file name.
  r = Run("load /no/such/folder/probe.so");
  EXPECT_EQ(r.out, "loaded frameworks\n");
  // A path that exists is loaded as given.
  r = Run("load '" + (bundle_ / "PlugIns/probe.so").string() + "'");
  EXPECT_EQ(r.out, "loaded plugins\n");
  // Missing libraries fail cleanly; a bare name never reaches the system path.
  r = Run("load missing.so");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "load failed: missing.so\n");
  r = Run("load libz.so.1");
  EXPECT_EQ(r.status, 1);
  // The quotes make the shell pass an empty argument, which ModuleLoader::Load refuses before any
  // search.
  r = Run("load ''");
  EXPECT_EQ(r.status, 1);
}

// A copy opens the library again by its path, which raises the loader's reference count, so
// closing the first module leaves the library in memory for the second.
TEST(DllModule, CopiesHoldTheirOwnReference) {
  const std::string path = std::string(ORLO_STAGE_DIR) + "/tests/fixtures/fixture-plugins.so";
  auto first = std::make_unique<DllModule>(path);
  ASSERT_TRUE(first->IsLoaded());
  DllModule copy(*first);
  // Closes the first handle before the copy is used; calling name() below would fail if the copy
  // merely shared it.
  first.reset();
  ASSERT_TRUE(copy.IsLoaded());
  auto name = copy.GetProcAs<const char* (*)()>("orlo_fixture_name");
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name(), "plugins");
  EXPECT_EQ(copy.GetProc("no_such_symbol"), nullptr);

  DllModule assigned;
  // Assignment makes a temporary copy and swaps with it, so assigned takes a reference of its own
  // along with the path.
  assigned = copy;
  EXPECT_TRUE(assigned.IsLoaded());
  EXPECT_EQ(assigned.Path(), copy.Path());
  // The constructor skips Load for an empty path, so neither handle nor path is set.
  DllModule empty("");
  EXPECT_FALSE(empty.IsLoaded());
  EXPECT_TRUE(empty.Path().empty());
}

// A library that the process already holds under a Frameworks folder is
// found by its file name from memory; one held under another folder, or
// whose name only ends like the one asked for, is not taken for it.
TEST(DllModule, ALibraryHeldUnderAFrameworksFolderIsFoundByItsFileName) {
  std::string tmpl = (fs::temp_directory_path() / "orlo-held-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path root = tmpl;
  const fs::path fixtures = fs::path(ORLO_STAGE_DIR) / "tests/fixtures";
  fs::create_directories(root / "Frameworks");
  fs::create_directories(root / "PlugIns");
  fs::copy_file(fixtures / "fixture-frameworks.so", root / "Frameworks/held-probe.so");
  fs::copy_file(fixtures / "fixture-plugins.so", root / "PlugIns/plugin-probe.so");
  {
    // Opened by full path, so the loader's list holds a name ending in
    // "/Frameworks/held-probe.so", the ending that the search by file name looks for.
    DllModule held((root / "Frameworks/held-probe.so").string());
    DllModule plugin((root / "PlugIns/plugin-probe.so").string());
    ASSERT_TRUE(held.IsLoaded());
    ASSERT_TRUE(plugin.IsLoaded());

    DllModule by_name("held-probe.so");
    ASSERT_TRUE(by_name.IsLoaded());
    // dlopen returns the same handle for a library already loaded, so equal handles show that no
    // second copy was opened.
    EXPECT_EQ(by_name.Handle(), held.Handle());
    // A path whose folder is gone falls back to the file name as well.
    DllModule by_stale_path("/no/such/folder/held-probe.so");
    EXPECT_EQ(by_stale_path.Handle(), held.Handle());

    // The first name is loaded, but from PlugIns. The second is the tail of "held-probe.so", and
    // the slash before the name in the searched ending keeps it from matching.
    for (const char* name : {"plugin-probe.so", "probe.so"})
      EXPECT_FALSE(DllModule(name).IsLoaded()) << name;
  }
  // The inner block has ended, so the modules are closed before their files are removed.
  std::error_code ec;
  fs::remove_all(root, ec);
}

TEST(DllModule, LoaderModesAreMappedNotPassedThrough) {
  using namespace DllModuleDetail;
  constexpr unsigned long kGlobal = 0x8, kNoDelete = 0x80;
  // 4 is the local binding mode of the callers; on this platform 4 would
  // mean "no load". Binding is at once only when asked for.
  const struct {
    // The flags as a caller gives them, beside the dlopen mode expected for them.
    unsigned long flags;
    int mode;
  } rows[] = {
      {kLoadLocal, RTLD_LAZY | RTLD_LOCAL},
      {0, RTLD_LAZY | RTLD_LOCAL},
      {kLoadLazy, RTLD_LAZY | RTLD_LOCAL},
      {kLoadNow | kLoadLocal, RTLD_NOW | RTLD_LOCAL},
      {kLoadOnlyIfLoaded, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD},
      {kGlobal, RTLD_LAZY | RTLD_GLOBAL},
      {kNoDelete | kLoadLocal, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE},
  };
  // The rows share one assertion, so the message names the flags to show which row failed.
  for (const auto& row : rows) EXPECT_EQ(ToPlatformFlags(row.flags), row.mode) << "flags " << row.flags;
}

}  // namespace
