// cloud-plugin.so: its entry and description, and the service "LinkStore"
// that its init enters in the user-interface provider and its de-init
// takes out again; the service opens the built link through the shell.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ScratchFolder.h"
#include "link-store/LinkStore.h"
#include "plugin-host/PluginApi.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/settings.h"

namespace fs = std::filesystem;

namespace {

const auto* const kHome = [] {
  static orlo_test::ScratchFolder folder("cloud-plugin");
  ::setenv("HOME", folder.path().c_str(), 1);
  return &folder;
}();

// The host's provider calls, straight into the user-interface provider.
struct UiHost {
  static int32_t GetServiceObject(uint32_t, SPType layer, uint32_t atom, ServiceObject** out) {
    unsigned extra = 0;
    return layer == kSPTypeUI ? ServiceProviderGetServiceObject(atom, out, &extra) : PluginApi::kNoProvider;
  }
  static int32_t AddService(uint32_t, SPType layer, const char* s, const char* c, const char* m, const char* i,
                            int force) {
    return layer == kSPTypeUI ? ServiceProviderRegService(s, c, m, i, force) : PluginApi::kNoProvider;
  }
  static int32_t RemoveService(uint32_t, SPType layer, const char* s, const char* c, const char* m, const char* i) {
    return layer == kSPTypeUI ? ServiceProviderUnregService(s, c, m, i) : PluginApi::kNoProvider;
  }
  static HostServiceProvider Provider(uint32_t) { return {&GetServiceObject, &AddService, &RemoveService}; }
  static int32_t Atom(uint32_t, const char* text, uint32_t* atom) { return SLGetAtomFromString(text, atom); }
};

SODetails::BasicServiceObjectPtr<ServiceObject> LinkStoreService() {
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString("LinkStore", &atom);
  int rc = 0;
  return SP::GetService_NoThrow(atom, &rc, nullptr);
}

TEST(CloudPlugin, RegistersTheLinkStoreWhileInitialised) {
  Settings::AppSettings()->Node(L"Deployment")->ValueString(L"redirector", L"https://www.example.test");
  const fs::path opened = kHome->path() / "opened.txt";
  const fs::path launcher = kHome->path() / "launcher";
  std::ofstream(launcher) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << opened.string() << ".tmp\"\nmv \""
                          << opened.string() << ".tmp\" \"" << opened.string() << "\"\n";
  fs::permissions(launcher, fs::perms::owner_all);
  ::setenv("ORLO_SHELL_LAUNCHER", launcher.c_str(), 1);

  void* handle = dlopen(ORLO_STAGE_DIR "/PlugIns/cloud-plugin.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto* main = reinterpret_cast<PluginMainProc>(dlsym(handle, PluginApi::kPluginMainName));
  ASSERT_NE(main, nullptr);
  InitAppData app{PluginApi::kInitAppDataSize, PluginApi::kHostVersion, PluginApi::kApiVersion, L"Host"};
  InitPluginData data{};
  ASSERT_EQ(main(&app, &data), 0);
  PluginCallbacks table{};
  table.size = PluginApi::kPluginCallbacksSize;
  HandshakeCtx ctx{PluginApi::kHandshakeCtxSize, PluginApi::kApiVersion, PluginApi::kInitPluginDataSize,
                   PluginApi::kApiVersion, 1, &UiHost::Provider, &UiHost::Atom, &table};
  ASSERT_EQ(data.handshake(&ctx), 0);
  ASSERT_NE(table.description, nullptr);
  EXPECT_EQ(std::wstring(table.description->name), L"Cloud Plugin");

  EXPECT_FALSE(LinkStoreService());
  ASSERT_EQ(table.InitPlugin(), 0);
  {
    auto service = LinkStoreService();
    ASSERT_TRUE(service);
    EXPECT_STREQ(service->so_name, "LinkStore");
    uint32_t custom = SL::kNoAtom;
    SLGetAtomFromString("custom", &custom);
    try {
      ASSERT_EQ(static_cast<LinkStore*>(service.get())->GoToLink(custom, "online-view"), 0);
    } catch (const ServiceObjectException& e) {
      FAIL() << e.GetCode() << " " << conv::w2a(e.GetMessage());
    }
    for (int i = 0; i < 500 && !fs::exists(opened); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(opened);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("https://www.example.test/redirect/custom/Orlo%20PDF%20mac?lang="), 0u) << text.str();
    EXPECT_NE(text.str().find("&customvalue=online%2Dview\n"), std::string::npos) << text.str();
  }
  EXPECT_EQ(table.DeInitPlugin(), 0);
  EXPECT_FALSE(LinkStoreService());
  table.CleanupPlugin();
  dlclose(handle);
  ::unsetenv("ORLO_SHELL_LAUNCHER");
}

}  // namespace
