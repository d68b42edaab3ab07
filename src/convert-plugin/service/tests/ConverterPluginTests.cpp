// convert-plugin.so as the plug-in host meets it: its entry, its
// description, and an init that brings up creator-logic, whose service
// "OnlineConvertService" the logic layer then creates from this plug-in;
// de-init takes both away again.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ScratchFolder.h"
#include "plugin-host/PluginApi.h"
#include "service-common/service_object.h"
#include "support-proxy/atoms.h"

namespace {

constexpr uint32_t kConverterVersion = 0x01000001;

const auto* const kHome = [] {
  static orlo_test::ScratchFolder folder("converter-plugin");
  ::setenv("HOME", folder.path().c_str(), 1);
  return &folder;
}();

// The host's provider calls, straight into the logic-layer provider.
struct Logic {
  using Reg = int (*)(const char*, const char*, const char*, const char*, int);
  using Unreg = int (*)(const char*, const char*, const char*, const char*);
  using Get = int (*)(uint32_t, ServiceObject**, unsigned*);
  static inline Reg reg = nullptr;
  static inline Unreg unreg = nullptr;
  static inline Get get = nullptr;
  static bool Load() {
    void* library = dlopen(ORLO_STAGE_DIR "/Frameworks/logic-registry.so", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    reg = reinterpret_cast<Reg>(dlsym(library, "ServiceProviderRegService"));
    unreg = reinterpret_cast<Unreg>(dlsym(library, "ServiceProviderUnregService"));
    get = reinterpret_cast<Get>(dlsym(library, "ServiceProviderGetServiceObject"));
    return reg && unreg && get;
  }
  static int32_t GetServiceObject(uint32_t, SPType layer, uint32_t atom, ServiceObject** out) {
    unsigned extra = 0;
    return layer == kSPTypeLogic ? get(atom, out, &extra) : PluginApi::kNoProvider;
  }
  static int32_t AddService(uint32_t, SPType layer, const char* s, const char* c, const char* m, const char* i,
                            int force) {
    return layer == kSPTypeLogic ? reg(s, c, m, i, force) : PluginApi::kNoProvider;
  }
  static int32_t RemoveService(uint32_t, SPType layer, const char* s, const char* c, const char* m, const char* i) {
    return layer == kSPTypeLogic ? unreg(s, c, m, i) : PluginApi::kNoProvider;
  }
  static HostServiceProvider Provider(uint32_t) { return {&GetServiceObject, &AddService, &RemoveService}; }
  static int32_t Atom(uint32_t, const char* text, uint32_t* atom) { return SLGetAtomFromString(text, atom); }
  static bool Finds(const char* service) {
    uint32_t atom = SL::kNoAtom;
    SLGetAtomFromString(service, &atom);
    ServiceObject* object = nullptr;
    unsigned extra = 0;
    const int rc = get(atom, &object, &extra);
    const bool found = rc == 0 && object;
    if (object) SODetails::BasicServiceObjectPtr<ServiceObject>::Attach(object);
    return found;
  }
};

TEST(ConverterPlugin, EntryDescriptionAndTheConversionServiceUpAndDown) {
  ASSERT_TRUE(Logic::Load());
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
  HandshakeCtx ctx{PluginApi::kHandshakeCtxSize, PluginApi::kApiVersion, PluginApi::kInitPluginDataSize,
                   PluginApi::kApiVersion, 1, &Logic::Provider, &Logic::Atom, &table};
  ASSERT_EQ(data.handshake(&ctx), 0);
  ASSERT_NE(table.description, nullptr);
  EXPECT_EQ(std::wstring(table.description->name), L"Converter Plugin");
  EXPECT_EQ(std::wstring(table.description->description),
            L"PDF Creator plug-in allows you to print any document to PDF file.");
  EXPECT_NE(std::wstring(table.description->legalNotice).find(L"This plug-in is a part of the application."),
            std::wstring::npos);

  EXPECT_FALSE(Logic::Finds("OnlineConvertService"));
  ASSERT_EQ(table.InitPlugin(), 0);
  EXPECT_TRUE(Logic::Finds("BLInitCreator"));
  EXPECT_TRUE(Logic::Finds("OnlineConvertService"));
  EXPECT_EQ(table.DeInitPlugin(), 0);
  EXPECT_FALSE(Logic::Finds("OnlineConvertService"));
  EXPECT_FALSE(Logic::Finds("BLInitCreator"));
  table.CleanupPlugin();
  dlclose(handle);
}

}  // namespace
