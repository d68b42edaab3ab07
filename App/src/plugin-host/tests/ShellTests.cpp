// The feature plug-in shells entered as the host enters them, with the
// logic-layer provider's own registration calls as the host's AddService,
// RemoveService and GetServiceObject. Each case runs in a bundle of its own:
// a copy of this program, the staged modules, the five shells in PlugIns and
// fixture modules in place of the logic modules, each logging its calls.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../../../Support/src/locale-service/tests/LocaleBundle.h"
#include "LogicHostProvider.h"
#include "RunTool.h"
#include "plugin-host/PluginApi.h"
#include "service-common/service_object.h"
#include "support-proxy/atoms.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

constexpr int32_t kNoRegistration = 0x1000F;
constexpr int32_t kRemoved = 0;
constexpr int32_t kNotFound = 2;
constexpr int32_t kAnsweredSeven = 7;
const std::vector<std::string> kLogicModules = {"protect-logic", "signing-logic", "review-logic",
                                                "edit-logic",    "insert-logic",  "forms-logic"};
const std::vector<std::string> kShells = {"protect-plugin", "comment-plugin", "editing-plugin", "inserting-plugin",
                                          "fields-plugin"};

bool InChild() { return std::getenv("ORLO_SHELL_BUNDLE") != nullptr; }

// Runs the current test again in a new bundle whose Frameworks lacks the
// logic modules named in `missing`, the others being fixtures; `answers`
// tells the fixtures what their Init answers.
void RunInBundle(const std::set<std::string>& missing, const std::string& answers) {
  std::string tmpl = (fs::temp_directory_path() / "orlo-shells-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path root = tmpl, bundle = root / "bundle", stage = ORLO_STAGE_DIR;
  for (const char* d : {"tests", "Frameworks", "PlugIns", "Resources"}) fs::create_directories(bundle / d);
  fs::create_directories(root / "home");
  const fs::path exe = bundle / "tests" / fs::read_symlink("/proc/self/exe").filename();
  fs::copy_file("/proc/self/exe", exe);
  const std::set<std::string> logic(kLogicModules.begin(), kLogicModules.end());
  for (const auto& entry : fs::directory_iterator(stage / "Frameworks"))
    if (!logic.count(entry.path().stem().string()))
      fs::create_symlink(entry.path(), bundle / "Frameworks" / entry.path().filename());
  for (const std::string& m : kLogicModules)
    if (!missing.count(m))
      fs::copy_file(stage / "tests" / "fixtures" / ("logic-fixture-" + m + ".so"), bundle / "Frameworks" / (m + ".so"));
  for (const std::string& s : kShells)
    fs::create_symlink(stage / "PlugIns" / (s + ".so"), bundle / "PlugIns" / (s + ".so"));

  locale_bundle::RunCurrentTestAs(exe, root,
                                  "HOME='" + (root / "home").string() + "' ORLO_SHELL_BUNDLE=1 ORLO_SHELL_LOG='" +
                                      (root / "calls.log").string() + "' ORLO_SHELL_ANSWERS='" + answers + "'");
}

Lines TakeLog() {
  Lines lines;
  const char* path = std::getenv("ORLO_SHELL_LOG");
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  in.close();
  std::ofstream(path, std::ios::trunc);
  return lines;
}

using LogicProvider = orlo_test::LogicHostProvider;

// One shell, loaded, entered and hand-shaken.
struct Shell {
  explicit Shell(const std::string& name) {
    const fs::path plugins = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "PlugIns";
    handle = dlopen((plugins / (name + ".so")).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    auto* main = reinterpret_cast<PluginMainProc>(dlsym(handle, PluginApi::kPluginMainName));
    InitAppData app{PluginApi::kInitAppDataSize, PluginApi::kHostVersion, PluginApi::kApiVersion, L"Host"};
    InitPluginData data{};
    if (!main || main(&app, &data) != 0 || !data.handshake) return;
    type = data.type;
    table.size = PluginApi::kPluginCallbacksSize;
    HandshakeCtx ctx{PluginApi::kHandshakeCtxSize, PluginApi::kApiVersion, PluginApi::kInitPluginDataSize,
                     PluginApi::kApiVersion, 1, &LogicProvider::Provider, &LogicProvider::Atom, &table};
    ready = data.handshake(&ctx) == 0 && table.InitPlugin && table.DeInitPlugin && table.CleanupPlugin;
  }
  ~Shell() {
    if (ready) table.CleanupPlugin();
    if (handle) dlclose(handle);
  }
  void* handle = nullptr;
  PluginCallbacks table{};
  uint32_t type = 0;
  bool ready = false;
};

TEST(FeatureShells, EachShellBringsItsModulesUpAndDownInOrder) {
  if (!InChild()) return RunInBundle({}, "BLInitSecure=1,BLInitSign=10");
  ASSERT_TRUE(LogicProvider::Load()) << dlerror();
  struct Case {
    const char* shell;
    std::wstring name;
    Lines up, down;
  };
  const Case cases[] = {
      {"protect-plugin", L"Protect Plugin", {"BLInitSecure Init", "BLInitSign Init"},
       {"BLInitSign DeInit", "BLInitSecure DeInit"}},
      {"comment-plugin", L"Comment Plugin", {"BLInitReview Init"}, {"BLInitReview DeInit"}},
      {"editing-plugin", L"Editing Plugin", {"BLInitEditModule Init"}, {"BLInitEditModule DeInit"}},
      {"inserting-plugin", L"Inserting Plugin", {"BLInitInsert Init"}, {"BLInitInsert DeInit"}},
      {"fields-plugin", L"Fields Plugin", {"BLInitForms Init"}, {"BLInitForms DeInit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shell);
    Shell shell(c.shell);
    ASSERT_TRUE(shell.ready);
    EXPECT_EQ(shell.type, 3u);
    EXPECT_EQ(shell.table.description->name, c.name);
    EXPECT_EQ(shell.table.RegisterPlugin(), 0);
    // Init answering 1 or 10 counts as initialised: the next module follows.
    EXPECT_EQ(shell.table.InitPlugin(), 0);
    EXPECT_EQ(TakeLog(), c.up);
    EXPECT_EQ(shell.table.DeInitPlugin(), 0);
    EXPECT_EQ(TakeLog(), c.down);
    for (const std::string& line : c.up) EXPECT_FALSE(LogicProvider::Finds(line.substr(0, line.find(' ')).c_str()));
    // A second de-init finds nothing and removes nothing.
    EXPECT_EQ(shell.table.DeInitPlugin(), 0);
    EXPECT_EQ(TakeLog(), Lines{});
  }
}

TEST(FeatureShells, DeInitWithoutInitAnswersZero) {
  if (!InChild()) return RunInBundle({}, "");
  ASSERT_TRUE(LogicProvider::Load()) << dlerror();
  Shell shell("protect-plugin");
  ASSERT_TRUE(shell.ready);
  EXPECT_EQ(shell.table.DeInitPlugin(), 0);
  EXPECT_EQ(TakeLog(), Lines{});
  EXPECT_FALSE(LogicProvider::Finds("BLInitSecure"));
}

TEST(FeatureShells, WithoutTheProtectionModuleSigningIsNeverRegistered) {
  if (!InChild()) return RunInBundle({"protect-logic"}, "");
  ASSERT_TRUE(LogicProvider::Load()) << dlerror();
  Shell shell("protect-plugin");
  ASSERT_TRUE(shell.ready);
  EXPECT_EQ(shell.table.InitPlugin(), kNotFound);
  EXPECT_EQ(TakeLog(), Lines{});
  // The failed module's registration stays; the signing module's was never made.
  EXPECT_EQ(LogicProvider::Remove("BLInitSign", "signing-logic.so"), kNoRegistration);
  EXPECT_EQ(LogicProvider::Remove("BLInitSecure", "protect-logic.so"), kRemoved);
}

TEST(FeatureShells, WithoutTheSigningModuleProtectionStaysUpUntilDeInit) {
  if (!InChild()) return RunInBundle({"signing-logic"}, "");
  ASSERT_TRUE(LogicProvider::Load()) << dlerror();
  Shell shell("protect-plugin");
  ASSERT_TRUE(shell.ready);
  EXPECT_EQ(shell.table.InitPlugin(), kNotFound);
  EXPECT_EQ(TakeLog(), Lines{"BLInitSecure Init"});
  EXPECT_TRUE(LogicProvider::Finds("BLInitSecure"));
  EXPECT_EQ(shell.table.DeInitPlugin(), 0);
  EXPECT_EQ(TakeLog(), Lines{"BLInitSecure DeInit"});
  EXPECT_EQ(LogicProvider::Remove("BLInitSign", "signing-logic.so"), kNoRegistration);
  EXPECT_EQ(LogicProvider::Remove("BLInitSecure", "protect-logic.so"), kNoRegistration);
}

// A module whose Init fails: the shell's Init callback answers its code.
TEST(FeatureShells, AFailingModuleInitBecomesTheShellsCode) {
  if (!InChild()) return RunInBundle({}, "BLInitReview=7");
  ASSERT_TRUE(LogicProvider::Load()) << dlerror();
  Shell shell("comment-plugin");
  ASSERT_TRUE(shell.ready);
  EXPECT_EQ(shell.table.InitPlugin(), kAnsweredSeven);
  EXPECT_EQ(TakeLog(), Lines{"BLInitReview Init"});
  EXPECT_EQ(shell.table.DeInitPlugin(), 0);
  EXPECT_EQ(TakeLog(), Lines{"BLInitReview DeInit"});
}

// The application's plug-in sequence on the real stage, the markup plug-in
// with the shells: a shell whose
// modules are all staged comes up; one whose module is not built fails its
// Init with 2 ("Init plugin ... failed") and is unloaded.
TEST(FeatureShells, TheCheckToolListsTheStagedShells) {
  if (InChild()) return;
  std::string home = (fs::temp_directory_path() / "orlo-shells-home-XXXXXX").string();
  ASSERT_NE(::mkdtemp(home.data()), nullptr);
  const fs::path stage = ORLO_STAGE_DIR, out = fs::path(home) / "check.json";
  const auto r = orlo_test::RunTool("HOME=" + orlo_test::Quote(home) + " " +
                                    orlo_test::Quote((stage / "bin" / "orlo-plugin-check").string()) + " >" +
                                    orlo_test::Quote(out.string()));
  ASSERT_EQ(r.status, 0) << r.output;
  std::stringstream text;
  text << std::ifstream(out).rdbuf();
  const auto json = nlohmann::json::parse(text.str(), nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << text.str();
  // Each shell with the modules it brings up and the start-up service each
  // must serve: a module that is staged before its start-up service is
  // written (edit-logic.so today) still leaves the shell corrupted.
  struct Module {
    std::string file;
    std::string initService;
  };
  struct Expected {
    const char* file;
    const char* name;
    std::vector<Module> modules;
  };
  const Expected shells[] = {
      {"protect-plugin.so", "Protect Plugin", {{"protect-logic", "BLInitSecure"}, {"signing-logic", "BLInitSign"}}},
      {"comment-plugin.so", "Comment Plugin", {{"review-logic", "BLInitReview"}}},
      {"editing-plugin.so", "Editing Plugin", {{"edit-logic", "BLInitEditModule"}}},
      {"inserting-plugin.so", "Inserting Plugin", {{"insert-logic", "BLInitInsert"}}},
      {"fields-plugin.so", "Fields Plugin", {{"forms-logic", "BLInitForms"}}},
  };
  // Whether the staged module names the service among its classes (class
  // names are kept as text in the module's data).
  const auto serves = [&stage](const Module& m) {
    std::ifstream in(stage / "Frameworks" / (m.file + ".so"), std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.find(std::string(m.initService) + '\0') != std::string::npos;
  };
  for (const Expected& e : shells) {
    SCOPED_TRACE(e.file);
    bool built = true;
    for (const Module& m : e.modules) built = built && serves(m);
    const nlohmann::json* found = nullptr;
    bool corrupted = false;
    for (const char* list : {"plugins", "corrupted"})
      for (const auto& p : json[list])
        if (fs::path(p["file"].get<std::string>()).filename() == e.file) {
          found = &p;
          corrupted = std::string(list) == "corrupted";
        }
    ASSERT_NE(found, nullptr) << text.str();
    // The host forgets the texts of a plug-in it unloaded: only a loaded
    // one still shows its name.
    if (!corrupted) {
      EXPECT_EQ((*found)["name"], e.name);
    }
    EXPECT_EQ((*found)["id"], fs::path(e.file).stem().string());
    EXPECT_EQ((*found)["type"], 3);
    EXPECT_EQ(corrupted, !built);
    if (!built) {
      EXPECT_EQ((*found)["error"]["code"], kNotFound);
      EXPECT_NE((*found)["error"]["message"].get<std::string>().find("Init plugin"), std::string::npos);
    }
  }
  // The markup plug-in needs no module: it comes up.
  bool markup = false;
  for (const auto& p : json["plugins"])
    if (fs::path(p["file"].get<std::string>()).filename() == "markup-plugin.so") {
      markup = true;
      EXPECT_EQ(p["name"], "Highlighter Plugin");
      EXPECT_EQ(p["type"], 1);
      EXPECT_EQ(p["loaded"], true);
    }
  EXPECT_TRUE(markup) << text.str();
  std::error_code ec;
  fs::remove_all(home, ec);
}

}  // namespace
