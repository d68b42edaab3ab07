// The application's start-up and shutdown in-process on the offscreen
// platform: the delegate runs its real steps over real windows, the menu
// from menu-bar.so and the window kit's bridge service, while what lies
// below the windows (the document model's table, the file system, the
// scripting start, the renderer, the plug-in host, the localizer, the
// notices) is replaced by recording fakes. The call log shows the order of
// launch and termination; each failed step ends the launch with its text,
// status 1 and no window.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppCore.h"
#include "AppDelegate.h"
#include "MainMenuKeeper.h"
#include "ScratchFolder.h"
#include "StartupFakes.h"
#include "StartupHooks.h"
#include "WindowKitTestSupport.h"
#include "ZUVI/TableClient.h"
#include "pk/ClassRegistry.h"
#include "pk/TestDriver.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/typed-settings/Options.h"
#include "ui-command-base/CommandBase.h"
#include "ui/ModuleKeepers.h"

namespace fs = std::filesystem;
using namespace startup_test;

namespace {

// The folder the tests' user data lives in, HOME for the whole process.
const std::string& Home() {
  static const orlo_test::ScratchFolder scratch("orlo-app-startup-tests");
  static const std::string home = scratch.path().string();
  return home;
}

// The document table the process runs on, and the copy the fake service
// hands out: the same functions but for the model's start and end, which
// are logged (the process's model is up already).
void** RealTable() {
  static void** real = g_DocmodelHFT;
  return real;
}
int32_t g_initResult = 0;
const void* g_fileSystem = nullptr;
std::wstring g_tempFolder;

int32_t RecordingPDInit(const _PDInitParamsRec* init) {
  std::string line = "model:PDInit";
  line += init->size == sizeof(_PDInitParamsRec) ? " size-ok" : " size-wrong";
  line += init->fileSystem && init->fileSystem == g_fileSystem ? " fs-ok" : " fs-wrong";
  line += init->tempFolder && init->tempFolder == g_tempFolder ? " temp-ok" : " temp-wrong";
  line += init->resourcesFolder && init->userFolder ? " folders-ok" : " folders-missing";
  Note(line);
  return g_initResult;
}

int32_t RecordingPDDone() {
  Note("model:PDDone");
  return 0;
}

void** FakeTable() {
  static std::vector<void*> table;
  table.assign(RealTable(), RealTable() + ZUVI::kDocmodelTableSize);
  table[PDInit_Slot] = reinterpret_cast<void*>(&RecordingPDInit);
  table[PDDone_Slot] = reinterpret_cast<void*>(&RecordingPDDone);
  return table.data();
}

// A command of the tests' own, run by its class name: logs the name and
// the parameter's two bytes.
class RecordingCommand : public UI::CommandBaseMac {
 public:
  using UI::CommandBaseMac::CommandBaseMac;
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    std::string line = "command:" + GetClass()->Name();
    if (!param) {
      line += " null";
    } else {
      const auto* bytes = static_cast<const unsigned char*>(param);
      line += " " + std::to_string(bytes[0]) + "," + std::to_string(bytes[1]);
    }
    Note(line);
    return {};
  }
};

// Registered for the global manager before each launch, over the real
// classes of other modules.
void RegisterRecordingCommands() {
  static const std::vector<const ui::Class*> classes = [] {
    std::vector<const ui::Class*> made;
    for (const char* name : {"CommandAllowOrloAsDefaultToOpen", "CommandCheckUpdates"}) {
      // Never destroyed: the global manager keeps its commands to the end.
      const auto* cls = new ui::Class(name, UI::CommandBaseMac::BaseClass(), std::vector<ui::Method>{});
      pk::ClassRegistry::Shared().Register(cls, [cls] { return ui::Ref<ui::Object>::Adopt(new RecordingCommand(cls)); });
      made.push_back(cls);
    }
    return made;
  }();
  for (const ui::Class* cls : classes) UI::RegisterCommandClass(cls, SL::AtomOf(cls->Name().c_str()), UI::kGlobalCommandManager);
}

// The offscreen platform says so when a window is raised; the rest of
// standard error is the program's.
std::string WithoutPlatformNotes(std::string text) {
  const std::string note = "This plugin does not support raise()\n";
  for (size_t at; (at = text.find(note)) != std::string::npos;) text.erase(at, note.size());
  return text;
}

bool Contains(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

size_t CountOf(const std::vector<std::string>& log, const std::string& line) {
  return static_cast<size_t>(std::count(log.begin(), log.end(), line));
}

// The log lines that start with one of the prefixes, in order.
std::vector<std::string> Only(const std::vector<std::string>& log, const std::vector<std::string>& prefixes) {
  std::vector<std::string> out;
  for (const std::string& line : log)
    for (const std::string& p : prefixes)
      if (line.rfind(p, 0) == 0) {
        out.push_back(line);
        break;
      }
  return out;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

class Startup : public testing::Test {
 public:
  void SetUp() override {
    Log().clear();
    RegisterRecordingCommands();
    temp = Home() + "/.orlopdf/Temporary PDF Files";
    fs::create_directories(temp);
    std::ofstream(temp + "/left-over.tmp") << "x";
    g_tempFolder = conv::details::utf2w_conv(temp).str();
    pluginsFolder = Home() + "/PlugIns";
    fs::create_directories(pluginsFolder);

    locale = SOImpl::CppLocaleManagerBase<FakeLocaleManager>::CreateInstance();
    docmodel = SOImpl::CppDocmodelHFTServiceBase<FakeDocmodelService>::CreateInstance();
    Docmodel()->table = FakeTable();
    fileSystemService = SOImpl::CppSLFileSystemServiceBase<FakeFileSystemService>::CreateInstance();
    FileSystems()->fileSystem = SOImpl::CppSLFileSystemBase<FakeFileSystem>::CreateInstance();
    g_fileSystem = FileSystems()->fileSystem.get();
    bl = SOImpl::CppBLServiceBase<FakeBLService>::CreateInstance();
    Logic()->script = SOImpl::CppScriptLogicServiceBase<FakeScriptService>::CreateInstance();
    plugins = SOImpl::CppPluginHostServiceBase<FakePluginHost>::CreateInstance();
    Plugins()->folder = conv::details::utf2w_conv(pluginsFolder).str();
    localizer = SOImpl::CppUiLocalizerBase<FakeUiLocalizer>::CreateInstance();
    fakes = {{"LocaleManager", locale},    {"DocmodelService", docmodel}, {"FileSystemService", fileSystemService},
             {"BLService", bl},            {"PluginHostService", plugins}, {"UiLocalizer", localizer}};
    g_initResult = 0;
    missing.clear();
    rendererFails = nullptr;
    noSettings = bridgeMissing = noMenuModule = false;
    const std::wstring german = L"de";
    StoreLocale(&german);
    ASSERT_EQ(StoredLocale(), "de");

    UI::StartupHooks& hooks = UI::Hooks();
    hooks.Reset();
    const auto realFind = hooks.findService;
    hooks.findService = [this, realFind](const char* name) -> SP::ServiceObjectPtr {
      if (missing.count(name)) return {};
      auto it = fakes.find(name);
      return it != fakes.end() ? it->second : realFind(name);
    };
    hooks.startRenderer = [this](const Graphics::RuntimeParameters& requested, Graphics::RuntimeParameters* effective) {
      Note("renderer:start " + std::to_string(int(requested.mode)) + "," +
           (requested.highQualityDownsampling ? "true" : "false") + (effective ? "" : " no-effective"));
      if (rendererFails) rendererFails();
    };
    hooks.stopRenderer = [] { Note("renderer:stop"); };
    hooks.preloadModules = [] {
      Note("modules:preload");
      return 0;
    };
    hooks.notify = [](const char* notice) { Note(std::string("notice:") + notice); };
    const auto realSettings = hooks.userSettings;
    hooks.userSettings = [this, realSettings] {
      Note("settings:user");
      return noSettings ? boost::shared_ptr<Settings::ISettingsRoot>() : realSettings();
    };
    hooks.temporaryFolder = [this] {
      Note("temp:folder");
      return conv::details::utf2w_conv(temp).str();
    };
    const auto realStart = hooks.startUiBridge;
    hooks.startUiBridge = [this, realStart](IUiBridge* bridge) {
      Note(std::string("bridge:start") + (bridge && bridge == delegate->uiBridge() ? " own-record" : " other-record") +
           (delegate->mainAppMenu() ? " menu-up" : " no-menu"));
      return bridgeMissing ? SOResult::kFailed : realStart(bridge);
    };
    const auto realStop = hooks.stopUiBridge;
    hooks.stopUiBridge = [realStop] {
      Note("bridge:stop");
      return realStop();
    };
    const auto realCreate = hooks.createMenuBar;
    hooks.createMenuBar = [this, realCreate]() -> UI::MainAppMenu* {
      Note("menu:create");
      if (!noMenuModule) return realCreate();
      static UI::DllModuleKeeper::MainMenuDllKeeper missingModule("no-such-menu-bar.so");
      return missingModule._CreateMenuBar();
    };
    const auto realRelease = hooks.releaseMenuBar;
    hooks.releaseMenuBar = [this, realRelease](UI::MainAppMenu* menu) {
      Note(std::string("menu:release") + (delegate->Store() ? " store-up" : " store-gone"));
      realRelease(menu);
    };

    __TypeSettingOptions::Instance()->General.ShowDlgAllowOrloAsDefaultToOpenPDF.Value(true);
    __TypeSettingOptions::Instance()->General.AllowAutomaticUpdates.Value(true);
    delegate = std::make_unique<AppDelegate>();
    delegate->SetLastWindowClosed([] { Note("app:last-window-closed"); });
  }

  void TearDown() override {
    if (delegate && !delegate->LaunchFailed() && delegate->Store()) Terminate();
    delegate.reset();
    UI::Hooks().Reset();
    g_DocmodelHFT = RealTable();
  }

  // As the platform launches the program; a failed launch is taken down
  // at once, as the entry does. Standard error goes to `err`.
  void Launch() {
    pk::Application* app = pk::Application::Shared();
    testing::internal::CaptureStderr();
    delegate->ApplicationWillFinishLaunching(app);
    delegate->ApplicationDidFinishLaunching(app);
    if (delegate->LaunchFailed()) delegate->deinitialize();
    err = WithoutPlatformNotes(testing::internal::GetCapturedStderr());
  }

  pk::TerminateReply Terminate() {
    pk::Application* app = pk::Application::Shared();
    const pk::TerminateReply reply = delegate->ApplicationShouldTerminate(app);
    if (reply == pk::TerminateReply::Now) delegate->ApplicationWillTerminate(app);
    return reply;
  }

  std::string StoredLocale() const {
    auto root = Settings::UserSettings();
    if (!root || !root->IsValueExists(L"locale")) return "(none)";
    return conv::details::w2utf_conv(root->ValueString(L"locale")).str();
  }
  static void StoreLocale(const std::wstring* value) {
    auto root = Settings::UserSettings();
    ASSERT_TRUE(root);
    if (value)
      root->ValueString(L"locale", *value);
    else if (root->IsValueExists(L"locale"))
      root->DeleteValue(L"locale");
  }

  FakeLocaleManager* Locale() const { return ImplOf<FakeLocaleManager>(locale); }
  FakeDocmodelService* Docmodel() const { return ImplOf<FakeDocmodelService>(docmodel); }
  FakeFileSystemService* FileSystems() const { return ImplOf<FakeFileSystemService>(fileSystemService); }
  FakeBLService* Logic() const { return ImplOf<FakeBLService>(bl); }
  FakePluginHost* Plugins() const { return ImplOf<FakePluginHost>(plugins); }

  std::string temp;
  std::string pluginsFolder;
  SP::ServiceObjectPtr locale, docmodel, fileSystemService, bl, plugins, localizer;
  std::map<std::string, SP::ServiceObjectPtr> fakes;
  std::set<std::string> missing;
  std::function<void()> rendererFails;
  bool noSettings = false;
  bool bridgeMissing = false;
  bool noMenuModule = false;
  std::unique_ptr<AppDelegate> delegate;
  std::string err;
};

// Launch steps 1 to 6 and the two commands after launch, then termination
// steps 1 to 13: the core comes up locale, model, scripting, renderer,
// modules, and goes down renderer, model, clean-up notice.
TEST_F(Startup, LaunchAndTerminationRunInOrder) {
  Launch();
  ASSERT_FALSE(delegate->LaunchFailed()) << err;
  EXPECT_EQ(err, "");
  EXPECT_FALSE(fs::exists(temp + "/left-over.tmp")) << "the temporary folder was cleared";
  EXPECT_EQ(fs::status(temp).permissions() & fs::perms::all, fs::perms::owner_all) << "made again for the user only";
  ASSERT_NE(delegate->Store(), nullptr);
  EXPECT_EQ(delegate->Store()->WindowCount(), 1u);
  EXPECT_NE(delegate->globalInvoker(), nullptr);
  EXPECT_EQ(delegate->ExitStatus(), AppDelegate::kExitOk);
  const std::string folder = pluginsFolder;
  const std::vector<std::string> launch = {
      "temp:folder",  // step 1
      "locale:load", "locale:info de", "locale:set de",  // step 2: the core
      "model:table", "file-system:default", "temp:folder", "model:PDInit size-ok fs-ok temp-ok folders-ok",
      "logic:script-service", "script:initialize", "renderer:start 0,true", "modules:preload",
      "settings:user", "localizer:language de", "localizer:set Deutsch",  // step 3
      "menu:create",  // step 4
      // step 5 builds the record, which step 6 hands to the window kit
      "bridge:start own-record menu-up", "plugins:folder", "plugins:load " + folder + " FFFFFFFF", "plugins:init",
      // after launch
      "command:CommandAllowOrloAsDefaultToOpen null", "command:CommandCheckUpdates 1,0"};
  const std::vector<std::string> prefixes = {"temp:", "locale:", "model:", "file-system:", "logic:", "script:",
                                             "renderer:", "modules:", "settings:", "localizer:", "menu:",
                                             "bridge:", "plugins:", "command:", "notice:", "app:"};
  EXPECT_EQ(Joined(Only(Log(), prefixes)), Joined(launch));

  Log().clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Terminate(), pk::TerminateReply::Now);
  EXPECT_EQ(WithoutPlatformNotes(testing::internal::GetCapturedStderr()), "");
  const std::vector<std::string> termination = {
      "plugins:de-init", "plugins:unload",  // step 3
      "bridge:stop",                        // step 5
      "menu:release store-gone",            // steps 6 and 7
      // the interface's own clean-up before the core's
      "notice:UIAppIsCleaningUp",
      "renderer:stop", "model:PDDone", "notice:AppIsCleaningUp",  // step 8
      "temp:folder"};                                             // step 13
  EXPECT_EQ(Joined(Only(Log(), prefixes)), Joined(termination));
  EXPECT_EQ(delegate->Store(), nullptr);
  EXPECT_EQ(delegate->mainAppMenu(), nullptr);
  EXPECT_EQ(delegate->uiBridge(), nullptr);
  EXPECT_EQ(delegate->globalInvoker(), nullptr);
  EXPECT_FALSE(fs::exists(temp));
}

struct FailureRow {
  std::string name;
  std::function<void(Startup*)> arrange;
  std::string text;  // the whole of standard error
  size_t pdDone;     // how often the model was ended
};

// Each failed step: its text, status 1, no window, the core's parts taken
// down, and the model ended only when it came up.
TEST_F(Startup, EachFailedStepEndsTheLaunchWithItsText) {
  const auto failed = [](const std::string& reason) {
    return "\n\nApplication initialization is failed. Reason: exception catched, description: [ " + reason +
           " ];\n\n";
  };
  const std::vector<FailureRow> rows = {
      {"no user settings", [](Startup* s) { s->noSettings = true; },
       "\n\nApplication initialization is failed. Reason: unable to get user settings object.\n\n", 1},
      {"twice-nested error",
       [](Startup* s) {
         s->Locale()->onSet = [] {
           // The chain is held by address: it outlives the throw.
           static ServiceObjectException inner(3, L"the innermost");
           static ServiceObjectException middle(2, L"middle", {}, {}, 0, &inner);
           throw ServiceObjectException(1, L"outer", {}, {}, 0, &middle);
         };
       },
       failed("the innermost"), 0},
      {"standard exception", [](Startup* s) { s->rendererFails = [] { throw std::logic_error("not a renderer"); }; },
       failed("not a renderer"), 1},
      {"unknown exception", [](Startup* s) { s->rendererFails = [] { throw 7; }; },
       "\n\nApplication initialization is failed. Reason: undefined exception catched\n\n", 1},
      {"no document model service", [](Startup* s) { s->missing.insert("DocmodelService"); },
       failed("Fail to initialize ZUVI HFT"), 0},
      {"a null table", [](Startup* s) { s->Docmodel()->table = nullptr; }, failed("Fail to initialize ZUVI HFT"), 0},
      {"no file system", [](Startup* s) { s->FileSystems()->fileSystem = {}; },
       failed("Fail to get default FileSystem"), 0},
      {"PDInit answers 3", [](Startup*) { g_initResult = 3; }, failed("PDF Library initialization failed."), 0},
      {"no logic service", [](Startup* s) { s->missing.insert("BLService"); }, failed("Not initialized"), 1},
      {"no scripting service", [](Startup* s) { s->Logic()->script = {}; }, failed("Not initialized"), 1},
      {"renderer failure",
       [](Startup* s) { s->rendererFails = [] { throw Graphics::Exception("no renderer here"); }; },
       failed("no renderer here"), 1},
      {"no menu module", [](Startup* s) { s->noMenuModule = true; }, "", 1},
      {"no bridge service", [](Startup* s) { s->bridgeMissing = true; }, failed(""), 1},
  };
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    row.arrange(this);
    Launch();
    EXPECT_TRUE(delegate->LaunchFailed());
    EXPECT_EQ(delegate->ExitStatus(), AppDelegate::kExitFailed);
    EXPECT_EQ(delegate->Store(), nullptr) << "no window";
    EXPECT_EQ(delegate->mainAppMenu(), nullptr);
    EXPECT_EQ(err, row.text);
    const std::vector<std::string>& log = Log();
    EXPECT_EQ(CountOf(log, "model:PDDone"), row.pdDone) << Joined(log);
    // Whatever came up of the core went down again, its clean-up last.
    EXPECT_EQ(Contains(log, "renderer:stop"), Contains(log, "modules:preload")) << Joined(log);
    EXPECT_EQ(log.back(), "temp:folder") << Joined(log);
    // The clean-up follows a locale that was set, and only then.
    EXPECT_EQ(Contains(log, "notice:AppIsCleaningUp"), Contains(log, "locale:set de")) << Joined(log);
    EXPECT_FALSE(Contains(log, "command:CommandCheckUpdates 1,0")) << "nothing runs after a failed launch";
  }
}

// The renderer's failure ends the model that came up and cleans up before
// the error leaves the core; a core whose model never came up never ends it.
TEST_F(Startup, TheCoreUnwindsWhatCameUp) {
  rendererFails = [] { throw Graphics::Exception("no renderer here"); };
  EXPECT_THROW(UI::Application(UI::ProgressReporter(), UI::GraphicsRuntimeParameters{0, true}), ServiceObjectException);
  EXPECT_EQ(Joined(Only(Log(), {"model:PD", "renderer:", "notice:"})),
            Joined({"model:PDInit size-ok fs-ok temp-ok folders-ok", "renderer:start 0,true", "model:PDDone",
                    "notice:AppIsCleaningUp"}));

  Log().clear();
  rendererFails = nullptr;
  g_initResult = 3;
  try {
    UI::Application core(UI::ProgressReporter(), UI::GraphicsRuntimeParameters{0, true});
    ADD_FAILURE() << "the core came up";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 3);
  }
  EXPECT_EQ(CountOf(Log(), "model:PDDone"), 0u);
  EXPECT_FALSE(Contains(Log(), "renderer:start 0,true"));

  // A reporter hears the two progress texts; the delegate's empty one
  // hears nothing and the core comes up all the same.
  Log().clear();
  g_initResult = 0;
  std::vector<std::wstring> reported;
  {
    UI::Application core([&reported](const std::wstring& text) { reported.push_back(text); },
                         UI::GraphicsRuntimeParameters{0, true});
  }
  EXPECT_EQ(reported, (std::vector<std::wstring>{L"Initializing PDF Core ...", L"Initializing JavaScript subsystem ..."}));
  EXPECT_EQ(Joined(Only(Log(), {"model:PD", "renderer:", "notice:"})),
            Joined({"model:PDInit size-ok fs-ok temp-ok folders-ok", "renderer:start 0,true", "renderer:stop",
                    "model:PDDone", "notice:AppIsCleaningUp"}));
}

// A temporary folder that cannot be removed (its name is longer than the
// file system takes) is said on standard error; the launch goes on, and
// the same at the end.
TEST_F(Startup, ATemporaryFolderThatCannotBeRemovedIsSaidAndLaunchGoesOn) {
  temp = Home() + "/" + std::string(300, 't');
  g_tempFolder = conv::details::utf2w_conv(temp).str();
  Launch();
  EXPECT_FALSE(delegate->LaunchFailed()) << err;
  EXPECT_EQ(err, "\n\nFailed to clear Temporary Directory :(\n\n");
  ASSERT_NE(delegate->Store(), nullptr);
  EXPECT_EQ(delegate->Store()->WindowCount(), 1u);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Terminate(), pk::TerminateReply::Now);
  EXPECT_EQ(WithoutPlatformNotes(testing::internal::GetCapturedStderr()), "\n\nFailed to clear Temporary Directory :(\n\n");
}

enum class Manager { kFake, kRaising, kMissing, kWithoutLocales };

struct LocaleCase {
  std::string name;
  std::optional<std::wstring> stored;  // none: no "locale" setting
  Manager manager;
  std::string expected;  // "locale" afterwards, and the localizer's language
};

// The stored locale as the locale manager (knowing "en" and "de") and the
// localizer see it: a known one stays, anything unusable becomes "en" and
// is written back; without a manager the localizer step writes "en"
// itself; a manager that knows no locale at all cannot judge the name and
// leaves it alone.
TEST_F(Startup, AnUnusableStoredLocaleBecomesEnglishAndIsWrittenBack) {
  std::wstring controls = L"d";
  controls += wchar_t(1);
  controls += L"e\n";
  const std::vector<LocaleCase> cases = {
      {"known", std::wstring(L"de"), Manager::kFake, "de"},
      {"unknown", std::wstring(L"xx"), Manager::kFake, "en"},
      {"none", std::nullopt, Manager::kFake, "en"},
      {"10,000 characters", std::wstring(10000, L'd'), Manager::kFake, "en"},
      {"control characters", controls, Manager::kFake, "en"},
      {"a manager that raises", std::wstring(L"de"), Manager::kRaising, "en"},
      {"no manager", std::nullopt, Manager::kMissing, "en"},
      {"a manager without locales", std::wstring(L"de"), Manager::kWithoutLocales, "de"},
  };
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    StoreLocale(c.stored ? &*c.stored : nullptr);
    switch (c.manager) {
      case Manager::kFake:
        break;
      case Manager::kRaising:
        Locale()->onRead = [] { throw std::runtime_error("the locale store is unreadable"); };
        break;
      case Manager::kMissing:
        missing.insert("LocaleManager");
        break;
      case Manager::kWithoutLocales:
        Locale()->noLocales = true;
        break;
    }
    Launch();
    ASSERT_FALSE(delegate->LaunchFailed()) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(StoredLocale(), c.expected);
    EXPECT_TRUE(Contains(Log(), "localizer:language " + c.expected)) << Joined(Log());
    if (c.manager == Manager::kFake) {
      EXPECT_TRUE(Contains(Log(), "locale:set " + c.expected)) << Joined(Log());
    }
    EXPECT_EQ(Terminate(), pk::TerminateReply::Now);
  }
}

// An empty plug-ins folder loads and starts nothing; a plug-in step that
// raises is said and the program goes on; the two commands after launch
// follow their settings.
TEST_F(Startup, PluginsAndTheCommandsAfterLaunchFollowTheirSettings) {
  Plugins()->folder.clear();
  __TypeSettingOptions::Instance()->General.AllowAutomaticUpdates.Value(false);
  Launch();
  ASSERT_FALSE(delegate->LaunchFailed()) << err;
  EXPECT_EQ(Joined(Only(Log(), {"plugins:", "command:"})),
            Joined({"plugins:folder", "command:CommandAllowOrloAsDefaultToOpen null"}));
  EXPECT_EQ(Terminate(), pk::TerminateReply::Now);

  TearDown();
  SetUp();
  __TypeSettingOptions::Instance()->General.ShowDlgAllowOrloAsDefaultToOpenPDF.Value(false);
  Plugins()->onInit = [] { throw ServiceObjectException(5, L"the plug-in would not start"); };
  Plugins()->onDeInit = [] { throw ServiceObjectException(5, L"the plug-in would not stop"); };
  Launch();
  ASSERT_FALSE(delegate->LaunchFailed()) << err;
  EXPECT_EQ(err, "OrloPDF: plug-ins (init): the plug-in would not start\n");
  ASSERT_NE(delegate->Store(), nullptr);
  EXPECT_EQ(delegate->Store()->WindowCount(), 1u);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Terminate(), pk::TerminateReply::Now);
  EXPECT_EQ(WithoutPlatformNotes(testing::internal::GetCapturedStderr()),
            "OrloPDF: plug-ins (de-init): the plug-in would not stop\n");
  EXPECT_EQ(Joined(Only(Log(), {"plugins:load", "plugins:unload", "command:"})),
            Joined({"plugins:load " + pluginsFolder + " FFFFFFFF", "command:CommandCheckUpdates 1,0",
                    "plugins:unload"}));
}

}  // namespace

int main(int argc, char** argv) {
  // Settings and the user data folder are this run's own.
  ::setenv("HOME", Home().c_str(), 1);
  testing::InitGoogleTest(&argc, argv);
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}
