// The protection module as the logic-layer provider reaches it: one class,
// "BLInitSecure", whose Init and DeInit answer 0 however often they come.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "bl/InitService.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"

namespace {

using CreateFn = int32_t (*)(uint32_t, ServiceObject**);
constexpr int32_t kNoFactory = 0x10005;

TEST(ProtectLogic, OneInitialisationServiceThatRegistersNothing) {
  void* module = dlopen(ORLO_STAGE_DIR "/Frameworks/protect-logic.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto create = reinterpret_cast<CreateFn>(dlsym(module, "CreateServiceObject"));
  ASSERT_NE(create, nullptr);
  ServiceObject* other = nullptr;
  EXPECT_EQ(create(SL::AtomOf("BLInitSign"), &other), kNoFactory);
  EXPECT_EQ(other, nullptr);

  ServiceObject* raw = nullptr;
  ASSERT_EQ(create(SL::AtomOf("BLInitSecure"), &raw), 0);
  {
    auto service = SODetails::BasicServiceObjectPtr<InitService>::Attach(static_cast<InitService*>(raw));
    ASSERT_TRUE(service);
    // A second Init finds its lists registered, a second DeInit finds them
    // unregistered: both do nothing and answer 0.
    for (int round = 0; round < 2; ++round) EXPECT_EQ(service->Init(), 0);
    for (int round = 0; round < 2; ++round) EXPECT_EQ(service->DeInit(), 0);
  }
}

}  // namespace
