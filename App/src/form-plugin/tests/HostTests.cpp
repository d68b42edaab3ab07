// The staged form plug-in entered as the host enters it, its handshake
// given the logic-layer provider's own registration calls: the form service
// is found through the host once the plug-in is up, and not after it is
// taken down. A program of its own, so that the module's code is in the
// process once, as in the application.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "LogicHostProvider.h"
#include "bl/FormService.h"
#include "plugin-host/PluginApi.h"
#include "plugin-host/PluginEntry.h"

namespace fs = std::filesystem;

namespace {

using LogicProvider = orlo_test::LogicHostProvider;
constexpr const char* kService = "BLFormService";
constexpr uint32_t kFormPluginType = 3;
constexpr int32_t kInvalidArgument = 3;

// The modules keep the user's settings under HOME: a folder of this run's
// own, removed at the end.
struct OwnHome {
  OwnHome() {
    std::string pattern = (fs::temp_directory_path() / "form-plugin-host-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    folder = pattern;
    ::setenv("HOME", folder.c_str(), 1);
  }
  ~OwnHome() {
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
  std::string folder;
};
const OwnHome kHome;

struct Plugin {
  Plugin() {
    const fs::path plugins = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "PlugIns";
    handle = dlopen((plugins / "form-plugin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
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
  ~Plugin() {
    if (ready) table.CleanupPlugin();
    if (handle) dlclose(handle);
  }
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  void* handle = nullptr;
  PluginCallbacks table{};
  uint32_t type = 0;
  bool ready = false;
};

// The service object the host hands out for the name, null when none.
SODetails::BasicServiceObjectPtr<BLFormService> ThroughHost() {
  uint32_t atom = 0;
  LogicProvider::Atom(0, kService, &atom);
  ServiceObject* raw = nullptr;
  if (LogicProvider::GetServiceObject(0, kSPTypeLogic, atom, &raw) != 0 || !raw) return {};
  return SODetails::BasicServiceObjectPtr<BLFormService>::Attach(static_cast<BLFormService*>(raw));
}

TEST(FormPluginHost, FormServiceIsFoundThroughTheHostWhileThePluginIsUp) {
  ASSERT_TRUE(LogicProvider::Load()) << dlerror();
  Plugin plugin;
  ASSERT_TRUE(plugin.ready) << dlerror();
  EXPECT_EQ(plugin.type, kFormPluginType);
  EXPECT_EQ(std::wstring(plugin.table.description->name), L"Form Filling Plugin");
  EXPECT_EQ(plugin.table.RegisterPlugin(), 0);
  EXPECT_FALSE(LogicProvider::Finds(kService));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(plugin.table.InitPlugin(), 0);
    const auto service = ThroughHost();
    ASSERT_TRUE(service);
    // The module's own object: it refuses a missing document as its table says.
    int32_t code = 0;
    try {
      code = service->ResetForm(nullptr);
    } catch (const ServiceObjectException& e) {
      code = e.GetCode();
    }
    EXPECT_EQ(code, kInvalidArgument);
    EXPECT_EQ(plugin.table.DeInitPlugin(), 0);
    EXPECT_FALSE(LogicProvider::Finds(kService));
    EXPECT_FALSE(ThroughHost());
  }
}

}  // namespace

namespace {

// Without the annotation service the hub's lookup raises at the first step:
// Init still answers 0, and none of the later steps is done, the form
// service's registration among them. With the service back, a second Init
// completes.
TEST(FormPluginHost, ARaisingFirstStepLeavesTheLaterStepsUndone) {
  ASSERT_TRUE(LogicProvider::Load()) << dlerror();
  const char* annots = "BLPDAnnotService";
  const char* module = "controller-logic.so";
  // The provider reads its table at the first lookup.
  ASSERT_TRUE(LogicProvider::Finds(annots));
  ASSERT_EQ(LogicProvider::unreg(annots, annots, module, "single"), 0);
  Plugin plugin;
  ASSERT_TRUE(plugin.ready) << dlerror();
  EXPECT_EQ(plugin.table.InitPlugin(), 0);
  EXPECT_FALSE(LogicProvider::Finds(kService));
  EXPECT_EQ(plugin.table.DeInitPlugin(), 0);
  ASSERT_EQ(LogicProvider::reg(annots, annots, module, "single", 0), 0);
  EXPECT_EQ(plugin.table.InitPlugin(), 0);
  EXPECT_TRUE(LogicProvider::Finds(kService));
  EXPECT_EQ(plugin.table.DeInitPlugin(), 0);
}

}  // namespace
