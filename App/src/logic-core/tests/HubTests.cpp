// The hub against the real providers, with a stand-in edit-core.so beside
// this program.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bl/BLService.h"
#include "bl/InitService.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"

namespace {

using HubPtr = SODetails::BasicServiceObjectPtr<BLService>;

// A module of the Frameworks folder beside this program's folder: the copy
// the provider loads.
void* OpenModule(const char* name) {
  const std::string exe = std::filesystem::canonical("/proc/self/exe").string();
  const std::string frameworks = exe.substr(0, exe.rfind('/')) + "/../Frameworks/";
  return dlopen((frameworks + name).c_str(), RTLD_NOW | RTLD_LOCAL);
}

// The stand-in's counters.
struct Fake {
  void* handle = OpenModule("edit-core.so");
  ~Fake() {
    if (handle) dlclose(handle);
  }
  Fake() = default;
  Fake(const Fake&) = delete;
  template <class F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  int Inits() const { return Get<int (*)()>("fake_inits")(); }
  int DeInits() const { return Get<int (*)()>("fake_deinits")(); }
  int Faults() const { return Get<int (*)()>("fake_faults")(); }
  void Results(int init, int deinit) const { Get<void (*)(int, int)>("fake_results")(init, deinit); }
};

// A hub of its own, besides the provider's single one.
HubPtr FreshHub() {
  static void* module = OpenModule("logic-core.so");
  auto create = reinterpret_cast<int32_t (*)(uint32_t, ServiceObject**)>(dlsym(module, "CreateServiceObject"));
  ServiceObject* made = nullptr;
  EXPECT_EQ(create(SL::AtomOf("BLService"), &made), 0);
  return HubPtr::Attach(static_cast<BLService*>(made));
}

bool EditCoreKnown() {
  return static_cast<bool>(SP::GetService_NoThrow(SL::AtomOf("BLInitEdit"), nullptr, nullptr));
}

template <class Call>
ServiceObjectException Thrown(Call call) {
  try {
    call();
  } catch (const ServiceObjectException& e) {
    return e;
  }
  ADD_FAILURE() << "no exception";
  return {};
}

TEST(Hub, GettersFollowTheirSlotsRules) {
  HubPtr hub = FreshHub();
  ASSERT_TRUE(hub);
  EXPECT_EQ(std::string(hub->so_name), "BLService");
  EXPECT_EQ(hub->so_size, 24 * sizeof(void*));

  // A null result address: 3, with the thread's error set.
  EXPECT_EQ(hub->_GetViewService.slot(hub.get(), nullptr), 3);
  auto e = Thrown([&] { hub->GetViewService(nullptr); });
  EXPECT_EQ(e.GetCode(), 3);
  EXPECT_EQ(e.GetMessage(), L"BLService::GetViewService() failed, code: 3");

  // No module serves these: the root provider's 0x10008 leaves the getter.
  BLOCRService* ocr = nullptr;
  e = Thrown([&] { hub->GetOCRService(&ocr); });
  EXPECT_EQ(e.GetCode(), 0x10008);
  EXPECT_NE(e.GetMessage().find(L"corresponding service is not supported by the service provider."),
            std::wstring::npos);
  EXPECT_EQ(ocr, nullptr);
  BLScanService* scan = nullptr;
  EXPECT_EQ(Thrown([&] { hub->GetScanService(&scan); }).GetCode(), 0x10008);

  // A lookup that succeeds without an object: 2 for the first ten slots,
  // 0 with null for the others.
  ASSERT_EQ(ServiceProviderRegService("BLAnnotService", "FakeNull", "edit-core.so", "single", 0), 0);
  ASSERT_EQ(ServiceProviderRegService("BLFormService", "FakeNull", "edit-core.so", "single", 0), 0);
  auto* untouched = reinterpret_cast<BLAnnotService*>(&hub);
  BLAnnotService* annot = untouched;
  EXPECT_EQ(hub->_GetAnnotService.slot(hub.get(), &annot), 2);
  EXPECT_EQ(annot, untouched);
  EXPECT_EQ(Thrown([&] { hub->GetAnnotService(&annot); }).GetMessage(),
            L"BLService::GetAnnotService() failed, code: 2");
  auto* form = reinterpret_cast<BLFormService*>(&hub);
  EXPECT_EQ(hub->GetFormService(&form), 0);
  EXPECT_EQ(form, nullptr);

  // A single service: the same object for each call, a reference for each.
  ASSERT_EQ(ServiceProviderRegService("EditLogicService", "FakeSingle", "edit-core.so", "single", 0), 0);
  EditLogicService* a = nullptr;
  EditLogicService* b = nullptr;
  ASSERT_EQ(hub->GetEditModuleService(&a), 0);
  ASSERT_EQ(hub->so_Invoke(hub.get(), "GetEditModuleService", &b), 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  auto* so = reinterpret_cast<ServiceObject*>(a);
  const int32_t held = so->so_RefCount(so);
  so->so_Release(so);
  EXPECT_EQ(so->so_RefCount(so), held - 1);
  so->so_Release(so);

  // The edit service comes from what the hub's construction set up.
  EditCoreService* edit = nullptr;
  ASSERT_EQ(ServiceProviderRegService("EditCoreService", "FakeSingle", "edit-core.so", "single", 0), 0);
  EXPECT_EQ(hub->GetEditService(&edit), 0);
  EXPECT_NE(edit, nullptr);
  if (edit) reinterpret_cast<ServiceObject*>(edit)->so_Release(reinterpret_cast<ServiceObject*>(edit));
  for (const char* name : {"BLAnnotService", "BLFormService", "EditLogicService", "EditCoreService"})
    ServiceProviderUnregService(name, name == std::string("EditLogicService") || name == std::string("EditCoreService")
                                          ? "FakeSingle" : "FakeNull", "edit-core.so", "single");
  hub->DoneSharedEditModules();
}

TEST(SharedEditModules, TheFirstCountRegistersEditCoreAndInitsItOnce) {
  ASSERT_FALSE(EditCoreKnown());
  const Fake fake;
  ASSERT_TRUE(fake.handle);
  const int before = fake.Inits(), faults = fake.Faults();
  // The provider's own hub: created at the first lookup, once.
  HubPtr hub = SP::GetServiceAs<BLService>("BLService");
  ASSERT_TRUE(hub);
  EXPECT_EQ(SP::GetServiceAs<BLService>("BLService").get(), hub.get());
  const int inits = fake.Inits(), deinits = fake.DeInits();
  EXPECT_EQ(inits, before + 1);
  ASSERT_TRUE(EditCoreKnown()) << "registered as edit-core.so, single";
  EXPECT_EQ(SP::GetService_NoThrow(SL::AtomOf("BLInitEdit"), nullptr, nullptr).get(),
            SP::GetService_NoThrow(SL::AtomOf("BLInitEdit"), nullptr, nullptr).get());

  for (int i = 0; i < 3; ++i) EXPECT_EQ(hub->InitSharedEditModules(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(hub->DoneSharedEditModules(), 0);
  EXPECT_EQ(fake.Inits(), inits);
  EXPECT_EQ(fake.DeInits(), deinits);
  // The construction's count is the last one.
  EXPECT_EQ(hub->DoneSharedEditModules(), 0);
  EXPECT_EQ(fake.DeInits(), deinits + 1);
  EXPECT_FALSE(EditCoreKnown()) << "unregistered";
  EXPECT_EQ(ServiceProviderUnregService("BLInitEdit", "BLInitEdit", "edit-core.so", "single"),
            SPResult::kNoMatchingRecord);
  // From count 0, nothing changes.
  EXPECT_EQ(hub->DoneSharedEditModules(), 0);
  EXPECT_EQ(fake.DeInits(), deinits + 1);
  // And the next count brings it up again.
  EXPECT_EQ(hub->InitSharedEditModules(), 0);
  EXPECT_EQ(fake.Inits(), inits + 1);
  EXPECT_EQ(hub->DoneSharedEditModules(), 0);
  EXPECT_EQ(fake.Faults(), faults);
}

TEST(SharedEditModules, KnownBeforeTheFirstCountItIsNeitherRegisteredNorInitedButTakenDown) {
  ASSERT_FALSE(EditCoreKnown());
  ASSERT_EQ(ServiceProviderRegService("BLInitEdit", "BLInitEdit", "edit-core.so", "single", 0), 0);
  ASSERT_TRUE(EditCoreKnown());
  const Fake fake;
  const int inits = fake.Inits(), deinits = fake.DeInits();
  HubPtr hub = FreshHub();
  EXPECT_EQ(fake.Inits(), inits);
  EXPECT_EQ(hub->DoneSharedEditModules(), 0);
  EXPECT_EQ(fake.DeInits(), deinits + 1);
  EXPECT_FALSE(EditCoreKnown());
}

TEST(SharedEditModules, FailuresOfInitAndDeInitLeaveAsExceptions) {
  ASSERT_FALSE(EditCoreKnown());
  const Fake fake;
  fake.Results(2, 0);
  // Raised by the construction's count, the failure fails the hub's creation.
  auto e = Thrown([&] { FreshHub(); });
  EXPECT_EQ(e.GetCode(), 2);
  EXPECT_EQ(e.GetMessage(), L"InitService::Init() failed, code: 2");
  fake.Results(0, 0);
  {
    // The registration stayed; bring the stand-in down again by hand.
    auto init = SP::GetService_NoThrow(SL::AtomOf("BLInitEdit"), nullptr, nullptr);
    ASSERT_TRUE(init);
    static_cast<InitService*>(init.get())->DeInit();
  }
  ASSERT_EQ(ServiceProviderUnregService("BLInitEdit", "BLInitEdit", "edit-core.so", "single"), 0);

  HubPtr hub = FreshHub();
  fake.Results(0, 2);
  e = Thrown([&] { hub->DoneSharedEditModules(); });
  EXPECT_EQ(e.GetMessage(), L"InitService::DeInit() failed, code: 2");
  EXPECT_TRUE(EditCoreKnown()) << "a failed DeInit keeps the registration";
  fake.Results(0, 0);
  // The count went down all the same: the next Done does nothing.
  const int deinits = fake.DeInits();
  EXPECT_EQ(hub->DoneSharedEditModules(), 0);
  EXPECT_EQ(fake.DeInits(), deinits);
  ASSERT_EQ(ServiceProviderUnregService("BLInitEdit", "BLInitEdit", "edit-core.so", "single"), 0);
}

TEST(SharedEditModules, EightThreadsOfPairsRunOneInitOrDeInitPerTransition) {
  ASSERT_FALSE(EditCoreKnown());
  HubPtr hub = FreshHub();
  const Fake fake;
  ASSERT_EQ(hub->DoneSharedEditModules(), 0);  // from count 0
  ASSERT_FALSE(EditCoreKnown());
  const int inits = fake.Inits(), deinits = fake.DeInits(), faults = fake.Faults();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        hub->InitSharedEditModules();
        hub->DoneSharedEditModules();
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(fake.Faults(), faults) << "an Init or DeInit overlapped or repeated another";
  EXPECT_GE(fake.Inits() - inits, 1);
  EXPECT_EQ(fake.Inits() - inits, fake.DeInits() - deinits);
  EXPECT_FALSE(EditCoreKnown());
}

}  // namespace
