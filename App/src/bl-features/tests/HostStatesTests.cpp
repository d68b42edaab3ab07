// The states the real plug-in host gives the registry, over a bundle of its
// own: the feature shells and the markup plug-in in PlugIns, fixture logic
// modules in Frameworks, and no protection module, so the protection shell
// fails to start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../../../../Support/src/locale-service/tests/LocaleBundle.h"
#include "IBLFeatures.h"
#include "plugin-host/details/PluginHostService.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"

namespace fs = std::filesystem;

namespace {

using Plugin = IBLFeatures::PluginItem;

constexpr uint32_t kAllTypes = 0xFFFFFFFFu;
// These are not linked from the staged build: the bundle gets a fixture in the place of each,
// apart from kMissing.
const std::vector<std::string> kLogicModules = {"protect-logic", "signing-logic", "review-logic",
                                                "edit-logic",    "insert-logic",  "forms-logic"};
const std::vector<std::string> kPlugIns = {"protect-plugin",   "comment-plugin", "editing-plugin",
                                           "inserting-plugin", "fields-plugin",  "markup-plugin"};
// Neither linked nor copied into the bundle. It stays in kLogicModules so that the loop over the
// staged Frameworks skips it too.
const char* const kMissing = "protect-logic";

// The variable is set by RunInBundle for the second run of the test, and so tells the two runs
// apart.
bool InChild() { return std::getenv("ORLO_FEATURES_BUNDLE") != nullptr; }

// Builds a throwaway bundle and runs the current test again from inside it. The program is copied,
// not linked, because /proc/self/exe resolves links and the child finds its PlugIns folder from
// that path. Home is moved into the same temporary root, so the run keeps to its own folder there.
void RunInBundle() {
  std::string tmpl = (fs::temp_directory_path() / "orlo-features-XXXXXX").string();
  // mkdtemp writes the final name into the template, so the string must be writable and is read
  // only afterwards.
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
  // The fixture is renamed on the way: logic-fixture-edit-logic.so becomes edit-logic.so, the name
  // under which the staged module was left out.
  for (const std::string& m : kLogicModules)
    if (m != kMissing)
      fs::copy_file(stage / "tests" / "fixtures" / ("logic-fixture-" + m + ".so"), bundle / "Frameworks" / (m + ".so"));
  for (const std::string& p : kPlugIns)
    fs::copy_file(stage / "PlugIns" / (p + ".so"), bundle / "PlugIns" / (p + ".so"));
  locale_bundle::RunCurrentTestAs(exe, root, "HOME='" + (root / "home").string() + "' ORLO_FEATURES_BUNDLE=1");
}

TEST(FeaturesHostStates, TheRealHostGivesLoadedFailedAndAbsentPlugIns) {
  // The first run only prepares the bundle and starts the child; the checks below happen in the
  // child.
  if (!InChild()) return RunInBundle();
  auto host = SP::GetServiceAs<PluginHostService>("PluginHostService");
  ASSERT_TRUE(host);
  // From bundle/tests/program, two steps up give the bundle.
  const fs::path plugins = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "PlugIns";
  // Loading and starting come before the registry is created, because it reads the plug-in states
  // while it is constructed and would otherwise find none.
  host->LoadPlugins(conv::PathToWide(plugins).c_str(), kAllTypes);
  host->InitPlugins();

  // The host knows nothing of the application core.
  PluginObject* raw = nullptr;
  EXPECT_THROW(host->GetPluginByName(SL::AtomOf("Main Module"), &raw), ServiceObjectException);
  EXPECT_THROW(host->GetPluginByID(SL::AtomOf("main"), &raw), ServiceObjectException);

  auto features = IBLFeatures::CreateInstance();
  struct Case {
    const char* plugin;
    int32_t state;
    bool loaded, corrupted;
  };
  // Protect Plugin is in the bundle but cannot start, so it is corrupted. The last three were not
  // copied and are merely unknown. Main Module is loaded although the host has just denied knowing
  // it.
  const Case cases[] = {
      {"Main Module", Plugin::kLoaded, true, false},
      {"Editing Plugin", Plugin::kLoaded, true, false},
      {"Inserting Plugin", Plugin::kLoaded, true, false},
      {"Comment Plugin", Plugin::kLoaded, true, false},
      {"Fields Plugin", Plugin::kLoaded, true, false},
      {"Highlighter Plugin", Plugin::kLoaded, true, false},
      {"Protect Plugin", Plugin::kNotLoaded, false, true},
      {"Diff Plugin", Plugin::kUnknown, false, false},
      {"Flip View Plugin", Plugin::kUnknown, false, false},
      {"Recognition Plugin", Plugin::kUnknown, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plugin);
    const uint32_t atom = SL::AtomOf(c.plugin);
    EXPECT_EQ(features->GetPluginItemByAtom(atom)->m_State, c.state);
    EXPECT_EQ(features->IsPluginLoaded(atom), c.loaded);
    EXPECT_EQ(features->IsPluginCorrupted(atom), c.corrupted);
    EXPECT_FALSE(features->IsPluginVersionMismatch(atom));
  }
  EXPECT_TRUE(features->IsPluginLoadedByFeature(SL::AtomOf("Review.Highlight")));
  EXPECT_FALSE(features->IsPluginLoadedByFeature(SL::AtomOf("Sign.Sign")));
  EXPECT_FALSE(features->IsPluginLoadedByFeature(SL::AtomOf("OCR")));
  EXPECT_TRUE(features->IsPluginLoadedByFeature(SL::AtomOf("Layout.DocumentLayout3DView")));

  // The registry is let go first, then the host stops its plug-ins and unloads them, the reverse
  // of the start.
  features.reset();
  host->DeInitPlugins();
  host->UnloadPlugins();
}

}  // namespace
