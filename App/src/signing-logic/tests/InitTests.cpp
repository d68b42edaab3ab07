// "BLInitSign" as the protection plug-in meets it: registered in the
// logic-layer provider, looked up, Init and DeInit however often they come.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "bl/InitService.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kModule = "signing-logic.so";

// Straight into the logic-layer provider, as the plug-in host calls it.
struct LogicProvider {
  using Reg = int (*)(const char*, const char*, const char*, const char*, int);
  using Unreg = int (*)(const char*, const char*, const char*, const char*);
  using Get = int (*)(uint32_t, ServiceObject**, unsigned*);
  Reg reg = nullptr;
  Unreg unreg = nullptr;
  Get get = nullptr;

  LogicProvider() {
    const fs::path frameworks = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "Frameworks";
    void* library = dlopen((frameworks / "logic-registry.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    reg = reinterpret_cast<Reg>(dlsym(library, "ServiceProviderRegService"));
    unreg = reinterpret_cast<Unreg>(dlsym(library, "ServiceProviderUnregService"));
    get = reinterpret_cast<Get>(dlsym(library, "ServiceProviderGetServiceObject"));
  }
  bool Ready() const { return reg && unreg && get; }

  // The lookup's answer; the object found is released at once.
  int Lookup(const char* service) const {
    uint32_t atom = SL::kNoAtom;
    SLGetAtomFromString(service, &atom);
    ServiceObject* object = nullptr;
    unsigned extra = 0;
    const int rc = get(atom, &object, &extra);
    if (object) SODetails::BasicServiceObjectPtr<ServiceObject>::Attach(object);
    return rc == 0 && !object ? -1 : rc;
  }
};

using InitPtr = SODetails::BasicServiceObjectPtr<InitService>;

// "BLInitSign" registered and looked up in the provider, with a home folder
// of its own; null when any step fails.
InitPtr RegisteredInit(const LogicProvider& provider) {
  char home[] = "/tmp/orlo-signing-init-XXXXXX";
  if (!mkdtemp(home) || !provider.Ready()) return {};
  setenv("HOME", home, 1);
  if (provider.reg("BLInitSign", "BLInitSign", kModule, "single", 0) != 0) return {};
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString("BLInitSign", &atom);
  ServiceObject* raw = nullptr;
  unsigned extra = 0;
  if (provider.get(atom, &raw, &extra) != 0) return {};
  return InitPtr::Attach(static_cast<InitService*>(raw));
}

TEST(SigningInit, InitEntersTheServicesAndDeInitWithdrawsThem) {
  const LogicProvider provider;
  const InitPtr init = RegisteredInit(provider);
  ASSERT_TRUE(init);

  // Before Init nothing of the module is known (the module enters its
  // services in the provider it is linked with, which the logic layer's
  // lookups reach too).
  const int unknown = provider.Lookup("SigningLogicService");
  EXPECT_NE(unknown, 0);
  EXPECT_NE(unknown, SOResult::kNoFactory);
  // DeInit without Init answers 0 and changes nothing.
  EXPECT_EQ(init->DeInit(), 0);
  EXPECT_EQ(provider.Lookup("SigningLogicService"), unknown);

  for (int round = 0; round < 2; ++round) EXPECT_EQ(init->Init(), 0);
  EXPECT_EQ(provider.Lookup("SigningLogicService"), 0);
  EXPECT_EQ(provider.Lookup("SigningLogicAppearanceFactory"), 0);
  // Registered, but the module has no such class.
  EXPECT_EQ(provider.Lookup("SigningLogicCertificateStore"), SOResult::kNoFactory);
  EXPECT_EQ(provider.Lookup("SigningLogicCertificateFactory"), SOResult::kNoFactory);

  EXPECT_EQ(init->DeInit(), 0);
  for (const char* name : {"SigningLogicService", "SigningLogicCertificateFactory", "SigningLogicCertificateStore",
                           "SigningLogicAppearanceFactory"}) {
    EXPECT_EQ(provider.Lookup(name), unknown) << name;
  }
  EXPECT_EQ(init->DeInit(), 0);
}

bool CryptoLoaded() { return dlopen("libcrypto.so.3", RTLD_NOW | RTLD_NOLOAD) != nullptr; }

// The window loads the module and runs its Init at every start; OpenSSL
// comes only with the signing service's first use.
TEST(SigningInit, TheCryptoLibraryComesWithTheSigningServiceNotTheModule) {
  const LogicProvider provider;
  const InitPtr init = RegisteredInit(provider);
  ASSERT_TRUE(init);
  const fs::path module = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "Frameworks" / kModule;
  ASSERT_NE(dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  EXPECT_FALSE(CryptoLoaded());
  EXPECT_EQ(init->Init(), 0);
  EXPECT_FALSE(CryptoLoaded());

  EXPECT_EQ(provider.Lookup("SigningLogicService"), 0);
  EXPECT_TRUE(CryptoLoaded());
  EXPECT_EQ(init->DeInit(), 0);
}

}  // namespace
