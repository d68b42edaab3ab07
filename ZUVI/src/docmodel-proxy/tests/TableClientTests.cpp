// The four table globals of a module, filled when it loads.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "ZUVI/ZUVI.h"
#include "ZUVI/details/HFTServices.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"

namespace {

const std::string kFixtures = std::string(ORLO_STAGE_DIR) + "/tests/fixtures/";

struct Module {
  explicit Module(const std::string& name, int extra = 0)
      : handle(dlopen((kFixtures + name).c_str(), RTLD_NOW | RTLD_LOCAL | extra)) {}
  ~Module() {
    if (handle) dlclose(handle);
  }
  template <class F>
  F Proc(const char* n) const {
    return reinterpret_cast<F>(dlsym(handle, n));
  }
  void Globals(void** out) const { Proc<void (*)(void**)>("table_user_globals")(out); }
  void* handle;
};

// The fakes take the names of the document model's services in the root provider.
enum class Forms { kMissing, kPresent, kWithoutProvide };
void RegisterFakes(Forms forms) {
  // A first lookup brings the provider chain up, as the application's start does.
  ServiceObject* object = nullptr;
  unsigned extra = 0;
  ServiceProviderGetServiceObject(0, &object, &extra);
  void* root = dlopen((std::string(ORLO_STAGE_DIR) + "/Frameworks/root-registry.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(root, nullptr);
  auto reg = reinterpret_cast<SPRegServiceProc>(dlsym(root, "ServiceProviderRegService"));
  const char* fakes = "../tests/fixtures/hft-fakes.so";
  ASSERT_EQ(reg("DocmodelService", "FakeDocmodelService", fakes, "single", 0), 0);
  ASSERT_EQ(reg("PDEReadService", "FakePDEReadService", fakes, "single", 0), 0);
  ASSERT_EQ(reg("PDEWriteService", "FakePDEWriteService", fakes, "single", 0), 0);
  // Without forms the name leads to a class the module does not have.
  const char* forms_class = forms == Forms::kPresent   ? "FakeAcroFormService"
                            : forms == Forms::kMissing ? "MissingAcroFormService"
                                                       : "FakeWithoutProvideService";
  ASSERT_EQ(reg("AcroFormService", forms_class, fakes, "single", 0), 0);
  dlclose(root);
}

TEST(TableClient, ModulesFillTheirGlobalsWhenTheyLoad) {
  RegisterFakes(Forms::kMissing);

  // The forms service is missing: its global stays null, loading succeeds.
  Module a("table-user-a.so", RTLD_NODELETE);
  ASSERT_NE(a.handle, nullptr) << dlerror();
  void* ga[4] = {};
  a.Globals(ga);
  EXPECT_NE(ga[0], nullptr);
  EXPECT_NE(ga[1], nullptr);
  EXPECT_NE(ga[2], nullptr);
  EXPECT_EQ(ga[3], nullptr);

  Module fakes("hft-fakes.so", RTLD_NOLOAD);
  ASSERT_NE(fakes.handle, nullptr);
  auto table = fakes.Proc<void* (*)(int)>("hft_table");
  EXPECT_EQ(ga[0], table(0));
  EXPECT_EQ(ga[1], table(1));

  // A second module fills its own globals with the same tables.
  RegisterFakes(Forms::kPresent);
  Module b("table-user-b.so", RTLD_NODELETE);
  void* gb[4] = {};
  b.Globals(gb);
  EXPECT_EQ(gb[0], ga[0]);
  EXPECT_EQ(gb[3], table(3));

  // A global already set is not looked up again.
  auto provides = fakes.Proc<int (*)()>("hft_provides");
  static void* sentinel[16] = {};
  a.Proc<void (*)(void**)>("table_user_set_docmodel")(sentinel);
  const int before = provides();
  a.Proc<void (*)()>("table_user_initialize")();
  a.Globals(ga);
  EXPECT_EQ(ga[0], static_cast<void*>(sentinel));
  EXPECT_EQ(ga[3], table(3));  // the missing one is fetched now
  EXPECT_EQ(provides(), before + 1);

  // Unloading clears the four globals.
  b.Proc<void (*)()>("table_user_finalize")();
  b.Globals(gb);
  for (void* g : gb) EXPECT_EQ(g, nullptr);
}

TEST(TableClient, TheElementWrapperReleasesThroughTheReadTable) {
  RegisterFakes(Forms::kPresent);
  Module user("table-user-a.so", RTLD_NODELETE);
  Module fakes("hft-fakes.so", RTLD_NOLOAD);
  ASSERT_TRUE(user.handle && fakes.handle);
  auto releases = fakes.Proc<int (*)()>("hft_releases");
  auto release = user.Proc<void (*)(void*)>("table_user_release_element");
  int dummy = 0;
  release(&dummy);
  EXPECT_EQ(releases(), 1);
  release(nullptr);  // a null handle is not released
  EXPECT_EQ(releases(), 1);
  // Without the read table nothing is called and nothing fails.
  user.Proc<void (*)()>("table_user_finalize")();
  release(&dummy);
  EXPECT_EQ(releases(), 1);
}

TEST(TableClient, ATableServiceWithoutProvideHFTLeavesItsGlobalNull) {
  RegisterFakes(Forms::kWithoutProvide);
  Module user("table-user-a.so", RTLD_NODELETE);
  ASSERT_NE(user.handle, nullptr) << dlerror();
  void* globals[4] = {};
  user.Globals(globals);
  EXPECT_NE(globals[0], nullptr);
  EXPECT_NE(globals[2], nullptr);
  EXPECT_EQ(globals[3], nullptr);
  Module fakes("hft-fakes.so", RTLD_NOLOAD);
  ASSERT_NE(fakes.handle, nullptr);
  EXPECT_EQ(fakes.Proc<int (*)()>("hft_provides")(), 3);  // the three others only
}

// Without stand-ins the root provider loads the document model itself.
TEST(TableClient, AModuleGetsTheDocumentModelsOwnTables) {
  Module user("table-user-a.so", RTLD_NODELETE);
  ASSERT_NE(user.handle, nullptr) << dlerror();
  void* globals[4] = {};
  user.Globals(globals);
  const char* const services[] = {"DocmodelService", "PDEReadService", "PDEWriteService", "AcroFormService"};
  for (int k = 0; k < 4; ++k) {
    SP::ServiceObjectPtr object = SP::GetService(services[k]);
    ASSERT_TRUE(object) << services[k];
    void** table = nullptr;
    ASSERT_EQ(static_cast<DocmodelHFTService*>(object.get())->ProvideHFT(&table), 0);
    EXPECT_EQ(globals[k], static_cast<void*>(table)) << services[k];
  }
  // The module's calls reach the document model's functions.
  auto** docmodel = static_cast<void**>(globals[0]);
  ASSERT_NE(docmodel, nullptr);
  auto set_action = reinterpret_cast<PDDocSetOpenAction_Proc>(docmodel[PDDocSetOpenAction_Slot]);
  EXPECT_EQ(set_action(nullptr, nullptr), PDResultInvalidArgument);
  auto release = user.Proc<void (*)(void*)>("table_user_release_element");
  release(nullptr);  // a null handle is never passed on
}

}  // namespace
