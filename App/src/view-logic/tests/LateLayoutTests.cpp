// A module loaded after the view service enters its layouts through its
// registration runtime, into the hub's view service, once per start.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "service-common/ServiceProvider.h"

namespace {

struct LateModule {
  LateModule() {
    const std::string path = std::string(ORLO_STAGE_DIR) + "/tests/fixtures/view-logic-late-layouts.so";
    handle = dlopen(path.c_str(), RTLD_NOW);
  }
  ~LateModule() {
    if (handle) dlclose(handle);
  }
  template <class F>
  F Fn(const char* name) const {
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  void Start() const { Fn<void (*)()>("late_layouts_start")(); }
  void Stop() const { Fn<void (*)()>("late_layouts_stop")(); }
  void HaveViewService(bool have) const { Fn<void (*)(bool)>("late_layouts_have_view_service")(have); }
  std::string Log() const { return Fn<const char* (*)()>("late_layouts_log")(); }
  void* handle = nullptr;
};

TEST(LateLayouts, StartRegistersEachLayoutOnceAndStopUnregistersThem) {
  ASSERT_EQ(ServiceProviderRegService("BLService", "FakeLayoutHub", "../tests/fixtures/view-logic-late-layouts.so",
                                      "single", 0),
            0);
  const LateModule module;
  ASSERT_TRUE(module.handle) << dlerror();

  // Without a view service nothing is entered and nothing is raised; the
  // items still count as entered, so a start does not repeat them.
  module.HaveViewService(false);
  EXPECT_NO_THROW(module.Start());
  EXPECT_EQ(module.Log(), "hub asked;hub asked;");
  EXPECT_NO_THROW(module.Stop());
  EXPECT_EQ(module.Log(), "hub asked;hub asked;");

  module.HaveViewService(true);
  module.Start();
  // From the head of the list: the item made last comes first.
  EXPECT_EQ(module.Log(), "hub asked;register PageFlipFacing;hub asked;register PageFlip;");
  module.Start();
  EXPECT_EQ(module.Log(), "");
  module.Stop();
  EXPECT_EQ(module.Log(), "hub asked;unregister PageFlipFacing;hub asked;unregister PageFlip;");
  module.Stop();
  EXPECT_EQ(module.Log(), "");
}

}  // namespace
