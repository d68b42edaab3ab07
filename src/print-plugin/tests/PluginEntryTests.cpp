// print-plugin.so as the plug-in host meets it: its exports, its
// description and versions, and an init that answers 2 where there is no
// user interface to add printing to.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "LogicHostProvider.h"
#include "ScratchFolder.h"
#include "plugin-host/PluginApi.h"

namespace {

// The plug-in reports this one value twice, as its own version and as its API version.
constexpr uint32_t kPrintVersion = 0x01000001;
constexpr int32_t kNoBridge = 2;

// Runs during static initialisation, so HOME already points into the scratch folder when the test
// loads the plug-in. The folder is a static and stays until the program exits.
const auto* const kHome = [] {
  static orlo_test::ScratchFolder folder("print-plugin");
  ::setenv("HOME", folder.path().c_str(), 1);
  return &folder;
}();

using Logic = orlo_test::LogicHostProvider;

// The steps build on one another: main fills data with the versions and a handshake function, the
// handshake fills table with the description and the callbacks, and only then can InitPlugin be
// called.
TEST(PrintPlugin, EntryDescriptionAndAnInitWithoutTheInterface) {
  ASSERT_TRUE(Logic::Load()) << dlerror();
  void* handle = dlopen(ORLO_STAGE_DIR "/PlugIns/print-plugin.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto* main = reinterpret_cast<PluginMainProc>(dlsym(handle, PluginApi::kPluginMainName));
  ASSERT_NE(main, nullptr);
  // These lookups use mangled C++ names, so a changed function name or parameter type fails here
  // although everything still compiles.
  EXPECT_NE(dlsym(handle, "_Z25RegisterUIPrintComponentsv"), nullptr);
  EXPECT_NE(dlsym(handle, "_Z21CreateDocumentPrinterRKSt10shared_ptrIN2UI22DocumentPrinterContextEE"), nullptr);
  EXPECT_NE(dlsym(handle, "_Z22ReleaseDocumentPrinterRP15DocumentPrinter"), nullptr);

  InitAppData app{PluginApi::kInitAppDataSize, PluginApi::kHostVersion, PluginApi::kApiVersion, L"Host"};
  InitPluginData data{};
  ASSERT_EQ(main(&app, &data), 0);
  EXPECT_EQ(data.version, kPrintVersion);
  EXPECT_EQ(data.apiVersion, kPrintVersion);
  ASSERT_NE(data.handshake, nullptr);
  PluginCallbacks table{};
  table.size = PluginApi::kPluginCallbacksSize;
  HandshakeCtx ctx{PluginApi::kHandshakeCtxSize, PluginApi::kApiVersion, PluginApi::kInitPluginDataSize,
                   PluginApi::kApiVersion, 1, &Logic::Provider, &Logic::Atom, &table};
  ASSERT_EQ(data.handshake(&ctx), 0);
  ASSERT_NE(table.description, nullptr);
  EXPECT_EQ(std::wstring(table.description->name), L"Printing Plugin");
  EXPECT_EQ(std::wstring(table.description->description),
            L"The Print plug-in makes it possible to send documents to printers.");
  // rfind from position 0 can match only at the very start, so this checks a prefix and leaves the
  // rest of the notice open.
  EXPECT_EQ(std::wstring(table.description->legalNotice).rfind(L"This plug-in is a part of the application.", 0), 0u);

  // No interface bridge in a host of the logic layer alone.
  EXPECT_EQ(table.InitPlugin(), kNoBridge);
  EXPECT_EQ(table.DeInitPlugin(), 0);
  // The table's functions came from the library, so cleanup has to run before dlclose.
  table.CleanupPlugin();
  dlclose(handle);
}

}  // namespace
