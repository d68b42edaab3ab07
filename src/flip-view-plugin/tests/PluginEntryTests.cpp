// flip-view-plugin.so as the plug-in host meets it: its one export, its
// description and versions, and a handshake that needs the interface's
// bridge.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "LogicHostProvider.h"
#include "ScratchFolder.h"
#include "plugin-host/PluginApi.h"

namespace {

constexpr uint32_t kFlipVersion = 0x01000001;
constexpr int32_t kNoBridge = 2;

// Runs during static initialization, so HOME already points to the scratch folder when the test
// loads its libraries. The folder is a function-local static and lasts until the program exits.
const auto* const kHome = [] {
  static orlo_test::ScratchFolder folder("flip-view-plugin");
  ::setenv("HOME", folder.path().c_str(), 1);
  return &folder;
}();

using Logic = orlo_test::LogicHostProvider;

TEST(FlipViewPlugin, EntryDescriptionAndAHandshakeWithoutTheBridge) {
  // The logic layer comes first, since its Provider and Atom functions are handed to the plug-in
  // in the handshake below.
  ASSERT_TRUE(Logic::Load()) << dlerror();
  void* handle = dlopen(ORLO_STAGE_DIR "/PlugIns/flip-view-plugin.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto* main = reinterpret_cast<PluginMainProc>(dlsym(handle, PluginApi::kPluginMainName));
  ASSERT_NE(main, nullptr);

  InitAppData app{PluginApi::kInitAppDataSize, PluginApi::kHostVersion, PluginApi::kApiVersion, L"Host"};
  InitPluginData data{};
  ASSERT_EQ(main(&app, &data), 0);
  // Both version fields are expected to hold the same value.
  EXPECT_EQ(data.version, kFlipVersion);
  EXPECT_EQ(data.apiVersion, kFlipVersion);
  ASSERT_NE(data.handshake, nullptr);
  PluginCallbacks table{};
  table.size = PluginApi::kPluginCallbacksSize;
  HandshakeCtx ctx{PluginApi::kHandshakeCtxSize, PluginApi::kApiVersion, PluginApi::kInitPluginDataSize,
                   PluginApi::kApiVersion, 1, &Logic::Provider, &Logic::Atom, &table};
  // A host of the logic layer alone holds no interface bridge.
  EXPECT_EQ(data.handshake(&ctx), kNoBridge);
  // The handshake has failed by now, so the table may be only partly filled; its entries are
  // tested before use.
  if (table.description) {
    EXPECT_EQ(std::wstring(table.description->name), L"Flip View Plugin");
    EXPECT_EQ(std::wstring(table.description->description).rfind(L"The Flip View plug-in provides", 0), 0u);
  }
  // Cleanup is code inside the module and has to run before dlclose can unmap it.
  if (table.CleanupPlugin) table.CleanupPlugin();
  dlclose(handle);
}

}  // namespace
