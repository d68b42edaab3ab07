// convert-plugin.so as the plug-in host meets it: its entry, its
// description, and an init that brings up creator-logic, whose service
// "OnlineConvertService" the logic layer then creates from this plug-in;
// de-init takes both away again.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "LogicHostProvider.h"
#include "ScratchFolder.h"
#include "plugin-host/PluginApi.h"
#include "service-common/service_object.h"
#include "support-proxy/atoms.h"

namespace {

constexpr uint32_t kConverterVersion = 0x01000001;

// Runs during static initialisation, before any test body, so HOME already points at the scratch
// folder when the test opens the modules. The folder is a function-local static and so lasts until
// the program ends.
const auto* const kHome = [] {
  static orlo_test::ScratchFolder folder("converter-plugin");
  ::setenv("HOME", folder.path().c_str(), 1);
  return &folder;
}();

using Logic = orlo_test::LogicHostProvider;

TEST(ConverterPlugin, EntryDescriptionAndTheConversionServiceUpAndDown) {
  ASSERT_TRUE(Logic::Load()) << dlerror();
  // RTLD_NOW binds the functions at load, so an unresolved one fails here with a dlerror text and
  // not in the middle of the test. RTLD_LOCAL keeps the module's names out of the global scope;
  // the lookups below therefore go through the handle.
  void* handle = dlopen(ORLO_STAGE_DIR "/PlugIns/convert-plugin.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto* main = reinterpret_cast<PluginMainProc>(dlsym(handle, PluginApi::kPluginMainName));
  ASSERT_NE(main, nullptr);
  // The logic layer creates the service from this module.
  EXPECT_NE(dlsym(handle, "CreateServiceObject"), nullptr);

  InitAppData app{PluginApi::kInitAppDataSize, PluginApi::kHostVersion, PluginApi::kApiVersion, L"Host"};
  InitPluginData data{};
  ASSERT_EQ(main(&app, &data), 0);
  EXPECT_EQ(data.version, kConverterVersion);
  ASSERT_NE(data.handshake, nullptr);
  PluginCallbacks table{};
  table.size = PluginApi::kPluginCallbacksSize;
  // The context carries the address of the callback table, whose size is filled in beforehand; the
  // entries used below are read from that table after the handshake.
  HandshakeCtx ctx{PluginApi::kHandshakeCtxSize, PluginApi::kApiVersion, PluginApi::kInitPluginDataSize,
                   PluginApi::kApiVersion, 1, &Logic::Provider, &Logic::Atom, &table};
  ASSERT_EQ(data.handshake(&ctx), 0);
  ASSERT_NE(table.description, nullptr);
  EXPECT_EQ(std::wstring(table.description->name), L"Converter Plugin");
  EXPECT_EQ(std::wstring(table.description->description),
            L"PDF Creator plug-in allows you to print any document to PDF file.");
  EXPECT_NE(std::wstring(table.description->legalNotice).find(L"This plug-in is a part of the application."),
            std::wstring::npos);

  // Looked up before init as well, so that finding the service afterwards shows InitPlugin's work.
  EXPECT_FALSE(Logic::Finds("OnlineConvertService"));
  ASSERT_EQ(table.InitPlugin(), 0);
  EXPECT_TRUE(Logic::Finds("BLInitCreator"));
  EXPECT_TRUE(Logic::Finds("OnlineConvertService"));
  EXPECT_EQ(table.DeInitPlugin(), 0);
  EXPECT_FALSE(Logic::Finds("OnlineConvertService"));
  EXPECT_FALSE(Logic::Finds("BLInitCreator"));
  // The table's functions live in the module, so the last call through it comes before dlclose.
  table.CleanupPlugin();
  dlclose(handle);
}

}  // namespace
