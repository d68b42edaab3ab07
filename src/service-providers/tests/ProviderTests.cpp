// The three providers seen from a program that links the user-interface
// provider, as the application does.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Probe.h"
#include "ScratchFolder.h"
#include "logger/Logger.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "signal-service/Notifications.h"
#include "signal-service/Signaler.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"

namespace fs = std::filesystem;

namespace {

// Relative to the modules folder, not to the working directory: from <stage>/Frameworks it leads
// to <stage>/tests/fixtures.
const std::string kFixtures = "../tests/fixtures/";

using Ptr = SODetails::BasicServiceObjectPtr<ServiceObject>;

// Goes through the C entry point, which hands out a reference with the object; Attach takes that
// reference over, so the returned pointer releases it. On any nonzero code the object is ignored
// and the pointer is empty. Callers that want the reason pass rc.
Ptr Lookup(const char* name, int* rc = nullptr) {
  ServiceObject* object = nullptr;
  unsigned extra = 0;
  const int r = ServiceProviderGetServiceObject(SL::AtomOf(name), &object, &extra);
  if (rc) *rc = r;
  return Ptr::Attach(r == 0 ? object : nullptr);
}

int RefCount(const Ptr& p) { return p->so_RefCount(p.get()); }

// The C interface of one of the provider libraries this process has loaded.
struct ProviderLib {
  // RTLD_NOLOAD finds the library only if a provider has already brought it in, so a lookup has to
  // come before construction. Otherwise handle stays null, and tests assert on it before they call
  // anything.
  explicit ProviderLib(const char* file) {
    const std::string path = std::string(ORLO_STAGE_DIR) + "/Frameworks/" + file;
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  }
  // Gives back the reference that the constructor's dlopen added, so the test does not keep the
  // provider library mapped.
  ~ProviderLib() {
    if (handle) dlclose(handle);
  }
  // The three provider libraries export the same names, so the symbol is looked up through this
  // library's handle to get its own copy. The result is null without a handle or symbol, and the
  // wrappers below call it unchecked.
  template <class F>
  F Proc(const char* name) const {
    return reinterpret_cast<F>(handle ? dlsym(handle, name) : nullptr);
  }
  int Preload() const { return Proc<SPPreloadForceModulesProc>("ServiceProviderPreloadForceModules")(); }
  int Reg(const char* s, const char* c, const std::string& m, const char* r, int force = 0) const {
    return Proc<SPRegServiceProc>("ServiceProviderRegService")(s, c, m.c_str(), r, force);
  }
  int Lookup(const char* name, ServiceObject** out) const {
    unsigned extra = 0;
    return Proc<SPGetServiceObjectProc>("ServiceProviderGetServiceObject")(SL::AtomOf(name), out, &extra);
  }
  void* handle = nullptr;
};

// Reads the fixture's log only if the fixture is mapped, and copies it into a string before
// dlclose, since the returned pointer may lie inside the library. The marker text tells an
// unmapped fixture from an empty log.
std::string FixtureLog() {
  void* h = dlopen((std::string(ORLO_STAGE_DIR) + "/tests/fixtures/sp-fixture.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return "(not loaded)";
  auto fn = reinterpret_cast<const char* (*)()>(dlsym(h, "sp_fixture_log"));
  std::string log = fn ? fn() : "";
  dlclose(h);
  return log;
}

// Runs `body` in a new process of this program, so that it starts with
// providers that have never been used.
void InFreshProcess(const std::function<void()>& body) {
  // In this style the child runs the program again from the start, up to the statement below,
  // instead of forking with the parent's state. That is what gives the body unused providers.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A failed ASSERT in the body only returns from the body, so the exit status is still worked out
  // afterwards: 1 if anything failed, else 0. _Exit skips static destructors and exit handlers, so
  // shutdown code cannot change that status.
  EXPECT_EXIT(
      {
        body();
        // The child's failures, where the parent shows them.
        const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        for (int i = 0; i < result->total_part_count(); ++i)
          std::fprintf(stderr, "%s:%d: %s\n", result->GetTestPartResult(i).file_name(),
                       result->GetTestPartResult(i).line_number(), result->GetTestPartResult(i).message());
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Providers, SingleServicesAreKeptMultipleOnesAreNew) {
  Ptr a = Lookup("SignalService"), b = Lookup("SignalService");
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
  // The service name and the class name differ: SignalService is a kept object of the class
  // NSSignaler, which is also registered below under its own name as a service that is created
  // anew.
  EXPECT_STREQ(a->so_name, "NSSignaler");
  // Each lookup adds one reference to the kept object.
  const int before = RefCount(a);
  Ptr again = Lookup("SignalService");
  EXPECT_EQ(RefCount(a), before + 1);
  Ptr c = Lookup("NSSignaler"), d = Lookup("NSSignaler");
  ASSERT_TRUE(c && d);
  EXPECT_NE(c.get(), d.get());
  EXPECT_NE(c.get(), a.get());
  // Nothing but c holds this object, because the provider keeps no reference to objects it creates
  // per lookup.
  EXPECT_EQ(RefCount(c), 1);
}

TEST(Providers, LookupFailuresGiveTheirCodes) {
  int rc = 0;
  EXPECT_FALSE(Lookup("NoSuchService", &rc));
  EXPECT_EQ(rc, 0x10008);
  ServiceObject* out = reinterpret_cast<ServiceObject*>(0x1);
  unsigned extra = 0;
  // Code 3 stands for bad arguments, here an atom that names nothing and then a null result
  // pointer.
  EXPECT_EQ(ServiceProviderGetServiceObject(0xFFFFFFFFu, &out, &extra), 3);
  EXPECT_EQ(ServiceProviderGetServiceObject(SL::AtomOf("SignalService"), nullptr, &extra), 3);

  // Registration does not touch the module, so all four calls answer 0 and the faults show up at
  // lookup. In order they are a module that cannot be loaded, a module without the factory
  // function, a factory that does not know the class, and a class whose creation fails.
  ASSERT_EQ(ServiceProviderRegService("TestMissingModule", "Probe", "no-such-module.so", "single", 0), 0);
  ASSERT_EQ(ServiceProviderRegService("TestNoEntry", "Probe", (kFixtures + "sp-fixture-noentry.so").c_str(), "single", 0), 0);
  ASSERT_EQ(ServiceProviderRegService("TestUnknownClass", "NoSuchClass", (kFixtures + "sp-fixture-raw.so").c_str(), "single", 0), 0);
  ASSERT_EQ(ServiceProviderRegService("TestFailing", "Failing", (kFixtures + "sp-fixture-raw.so").c_str(), "single", 0), 0);
  Lookup("TestMissingModule", &rc);
  EXPECT_EQ(rc, 0x10009);
  Lookup("TestNoEntry", &rc);
  EXPECT_EQ(rc, 0x1000A);
  Lookup("TestUnknownClass", &rc);
  EXPECT_EQ(rc, 0x10005);
  Lookup("TestFailing", &rc);
  EXPECT_EQ(rc, 0x10006);
  // The user-interface table's localizer module is installed and makes its
  // class (a missing module is TestMissingModule's case above).
  Lookup("UiLocalizer", &rc);
  EXPECT_EQ(rc, 0);
  // The logic layer registers only the services of the modules the build
  // makes: the others are unknown there and to the root. A module staged
  // but missing from the provider's list (or listed but not made) fails.
  const struct {
    const char* service;
    const char* module;
  } logic[] = {{"BLDrawingService", "view-logic.so"},  {"BLViewService", "view-logic.so"},
               {"BLInputService", "controller-logic.so"}, {"BLPropertiesContext", "controller-logic.so"},
               {"DocManager", "model-logic.so"},      {"BLCursor", "model-logic.so"},
               {"JSService", "script-logic.so"},      {"ScriptLogicService", "script-logic.so"}};
  for (const auto& row : logic) {
    // The staged files decide what is expected. For a built module only 0x10008 is ruled out, so a
    // lookup that fails for another reason still counts as registered.
    const bool built = fs::exists(std::string(ORLO_STAGE_DIR) + "/Frameworks/" + row.module);
    Lookup(row.service, &rc);
    if (built) EXPECT_NE(rc, 0x10008) << row.service << " of " << row.module << " is not registered";
    else EXPECT_EQ(rc, 0x10008) << row.service << " of " << row.module << " is registered, but not built";
  }
  // Unlike the rows above, this one must yield an object, so the test needs script-logic.so in the
  // stage.
  EXPECT_TRUE(Lookup("JSService", &rc)) << rc;
}

TEST(Providers, AFailedModuleLoadIsRemembered) {
  const orlo_test::ScratchFolder dir("orlo-sp");
  // An absolute module name is used as it stands instead of being joined to the modules folder,
  // which lets the test decide when the file appears.
  const std::string module = (dir.path() / "late.so").string();
  ASSERT_EQ(ServiceProviderRegService("TestLate", "Probe", module.c_str(), "single", 0), 0);
  int rc = 0;
  Lookup("TestLate", &rc);
  EXPECT_EQ(rc, 0x10009);
  // The module appears afterwards: the failure stands, nothing is tried again.
  fs::copy_file(std::string(ORLO_STAGE_DIR) + "/tests/fixtures/sp-fixture.so", module);
  Lookup("TestLate", &rc);
  EXPECT_EQ(rc, 0x10009);
}

TEST(Providers, CreationThatThrowsReachesTheCallerAndLeavesTheProviderUsable) {
  ASSERT_EQ(ServiceProviderRegService("TestThrowing", "Throwing", (kFixtures + "sp-fixture-raw.so").c_str(), "single", 0), 0);
  try {
    Lookup("TestThrowing");
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    // The exception's own code arrives, not the 0x10006 that a creation which merely fails gives.
    EXPECT_EQ(e.GetCode(), 7);
    EXPECT_EQ(e.GetMessage(), L"creation refused");
  }
  // Another thread can still look up: the provider's lock was released.
  std::atomic<int> rc{-1};
  std::thread([&] { rc = Lookup("SignalService") ? 0 : 1; }).join();
  EXPECT_EQ(rc.load(), 0);
}

TEST(Providers, ProbeServicesAndReentrantCreation) {
  const std::string fixture = kFixtures + "sp-fixture.so";
  ASSERT_EQ(ServiceProviderRegService("TestProbeSingle", "Probe", fixture.c_str(), "single", 0), 0);
  ASSERT_EQ(ServiceProviderRegService("TestProbeMany", "Probe", fixture.c_str(), "several", 0), 0);
  ASSERT_EQ(ServiceProviderRegService("TestReentrant", "Reentrant", fixture.c_str(), "single", 0), 0);
  Ptr one = Lookup("TestProbeSingle");
  ASSERT_TRUE(one);
  EXPECT_STREQ(one->so_name, "Probe");
  // A run type other than "single" creates a new object per lookup.
  Ptr m1 = Lookup("TestProbeMany"), m2 = Lookup("TestProbeMany");
  ASSERT_TRUE(m1 && m2);
  EXPECT_NE(m1.get(), m2.get());
  Ptr r = Lookup("TestReentrant");
  ASSERT_TRUE(r);
  // The entry carries the code of the lookup made during creation; 0 means that the nested call
  // got through while the outer lookup was still running.
  EXPECT_NE(FixtureLog().find("reentrant lookup 0;"), std::string::npos) << FixtureLog();
}

TEST(Providers, RemovalNeedsTheSameClassAndModule) {
  const std::string fixture = kFixtures + "sp-fixture.so";
  ASSERT_EQ(ServiceProviderRegService("TestRemovable", "Probe", fixture.c_str(), "single", 0), 0);
  ASSERT_TRUE(Lookup("TestRemovable"));
  // A wrong class gives 0x1000F and leaves the record in place, which the next lookup confirms.
  EXPECT_EQ(ServiceProviderUnregService("TestRemovable", "Other", fixture.c_str(), "single"), 0x1000F);
  EXPECT_TRUE(Lookup("TestRemovable"));
  // The run type is not compared.
  EXPECT_EQ(ServiceProviderUnregService("TestRemovable", "Probe", fixture.c_str(), "multiple"), 0);
  int rc = 0;
  // The service was registered as single and had been created already, yet its kept object is not
  // handed out once the record is gone.
  Lookup("TestRemovable", &rc);
  EXPECT_EQ(rc, 0x10008);
  // A service that is not registered gets the same code as one whose class does not match.
  EXPECT_EQ(ServiceProviderUnregService("TestRemovable", "Probe", fixture.c_str(), "single"), 0x1000F);
}

TEST(Providers, ModulesFolder) {
  const wchar_t* folder = nullptr;
  // The lookup brings the provider up first, so that its modules folder has been set before it is
  // asked for.
  ASSERT_TRUE(Lookup("SignalService"));
  ASSERT_EQ(ServiceProviderGetModulesRootDirectory(&folder), 0);
  // The provider reports its folder in normalised form, while the stage path may hold dot
  // segments, so the expected value is normalised too.
  const std::string expected = fs::path(std::string(ORLO_STAGE_DIR) + "/Frameworks").lexically_normal().string();
  EXPECT_EQ(conv::w2a(folder), expected);
  EXPECT_EQ(ServiceProviderGetModulesRootDirectory(nullptr), 3);
  // An empty string, a null pointer and a folder that does not exist are all refused with 3.
  EXPECT_EQ(ServiceProviderSetModulesRootDirectory(L"", 1, 1, 0), 3);
  EXPECT_EQ(ServiceProviderSetModulesRootDirectory(nullptr, 1, 1, 0), 3);
  EXPECT_EQ(ServiceProviderSetModulesRootDirectory(L"/no/such/folder", 0, 0, 0), 3);
  // The same folder again changes nothing and passes nothing on.
  EXPECT_EQ(ServiceProviderSetModulesRootDirectory(folder, 1, 1, 0), 0);
}

TEST(Providers, ThreadsLookingUpAtOnce) {
  const std::string fixture = kFixtures + "sp-fixture.so";
  ASSERT_EQ(ServiceProviderRegService("TestThreadsSingle", "Probe", fixture.c_str(), "single", 0), 0);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot and the slots are read after join(), so no lock is
  // needed. The pointers are compared but not dereferenced.
  std::vector<ServiceObject*> singles(8);
  std::atomic<int> failures{0};
  // Eight threads do 200 rounds of three lookups, 4800 in all, mixing a kept service, a new object
  // and an unknown name. The threads count failures instead of asserting, and the test judges the
  // total once they have ended.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &singles, &failures] {
      for (int i = 0; i < 200; ++i) {
        Ptr s = Lookup("TestThreadsSingle");
        Ptr n = Lookup("NSSignaler");
        int rc = 0;
        Lookup("NoSuchServiceAtAll", &rc);
        if (!s || !n || rc != 0x10008) ++failures;
        // The first round is the one in which threads may compete to create the kept object, so
        // that is where two different objects could appear.
        if (i == 0) singles[t] = s.get();
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  for (ServiceObject* s : singles) EXPECT_EQ(s, singles[0]);
}

TEST(ProviderClient, MessagesOfFailedLookups) {
  try {
    SP::GetService("NoSuchService");
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 0x10008);
    EXPECT_EQ(e.GetMessage(),
              L"Fail to query NoSuchService service object: corresponding service is not supported by the service "
              L"provider.\n");
    EXPECT_EQ(e.GetFunction(), "_CheckServiceProviderApiResult");
    // This is the line of the throw inside _CheckServiceProviderApiResult; adding or removing
    // lines above it means changing the number here.
    EXPECT_EQ(e.GetLine(), 85u);
  }
  struct Case {
    int code;
    std::wstring message;
  };
  // These calls pass atom 0, and the expected texts have no "Fail to query" beginning. The name
  // given as third argument appears only for codes without a text of their own, here 1 and 2.
  const Case cases[] = {
      {0x10005, L"service is not supported by the corresponding module.\n"},
      {0x10009, L"the service provider cannot find corresponding module to create service object.\n"},
      {0x1000A,
       L"the service provider cannot find corresponding factory function in the module to create service object. "},
      {1, L"\"ServiceProviderGetServiceObject()\" call failed with code 1.\n"},
      {2, L"\"ServiceProviderGetServiceObject()\" call failed with code 2.\n"},
  };
  for (const auto& c : cases) {
    try {
      SP::_CheckServiceProviderApiResult(c.code, 0, L"ServiceProviderGetServiceObject()");
      ADD_FAILURE() << c.code;
    } catch (const ServiceObjectException& e) {
      EXPECT_EQ(e.GetCode(), c.code);
      EXPECT_EQ(e.GetMessage(), c.message);
    }
  }
  // A zero code has to pass silently, since it is the success result.
  EXPECT_NO_THROW(SP::_CheckServiceProviderApiResult(0, 0, L""));
  // Null result and extra pointers still look up.
  Ptr p = SP::GetService_NoThrow(SL::AtomOf("SignalService"), nullptr, nullptr);
  EXPECT_TRUE(p);
}

// Notifications

TEST(Notifications, DeliveryOrderHandledFlagAndDetachingInsideACallback) {
  const uint32_t id = SL::AtomOf("TestNotificationOrder");
  std::vector<int> calls;
  // A responder is attached to its id when constructed and detached when destroyed, so the
  // lifetime of these pointers decides who is notified.
  std::vector<std::unique_ptr<ns::DirectResponder<>>> responders;
  for (int i = 0; i < 3; ++i)
    responders.push_back(std::make_unique<ns::DirectResponder<>>(id, [i, &calls](Ptr, void*, bool*) { calls.push_back(i); }));
  ASSERT_TRUE(ns::Notify(id));
  ASSERT_EQ(calls.size(), 3u);
  // Delivery follows the responders' addresses.
  std::vector<std::pair<const void*, int>> by_address;
  for (int i = 0; i < 3; ++i) by_address.emplace_back(responders[i].get(), i);
  std::sort(by_address.begin(), by_address.end());
  for (int k = 0; k < 3; ++k) EXPECT_EQ(calls[k], by_address[k].second);

  // The responder that sets handled stops the delivery to those after it.
  const int stopper = 1;
  calls.clear();
  // The replacement is constructed before the old responder is destroyed, so it has a different
  // address. That is why the address order is built again below.
  responders[stopper] = std::make_unique<ns::DirectResponder<>>(id, [stopper, &calls](Ptr, void*, bool* handled) {
    calls.push_back(stopper);
    *handled = true;
  });
  by_address.clear();
  for (int i = 0; i < 3; ++i) by_address.emplace_back(responders[i].get(), i);
  std::sort(by_address.begin(), by_address.end());
  // Delivery includes the stopper itself: with the address order 2, 1, 0 the expected calls are 2,
  // 1.
  std::vector<int> expected;
  for (const auto& [address, i] : by_address) {
    expected.push_back(i);
    if (i == stopper) break;
  }
  ASSERT_TRUE(ns::Notify(id));
  EXPECT_EQ(calls, expected);

  // A responder that destroys itself inside its callback.
  responders.clear();
  calls.clear();
  std::unique_ptr<ns::DirectResponder<>> self;
  // The callback captures self by reference because the pointer is assigned only after the lambda
  // is made. The reset comes last, since it destroys the responder that holds these captures.
  self = std::make_unique<ns::DirectResponder<>>(id, [&](Ptr, void*, bool*) {
    calls.push_back(9);
    self.reset();
  });
  EXPECT_TRUE(ns::Notify(id));
  // The responder detached itself during the first delivery, so nobody is left, and the single 9
  // checked below shows that it ran once.
  EXPECT_FALSE(ns::Notify(id));
  EXPECT_EQ(calls, std::vector<int>{9});
  // Nobody attached: not delivered.
  EXPECT_FALSE(ns::Notify(SL::AtomOf("TestNotificationNobody")));
}

TEST(Notifications, AResponderDestroyedByAnotherDuringTheSameDeliveryIsNotCalled) {
  const uint32_t id = SL::AtomOf("TestNotificationDestroyOther");
  std::unique_ptr<ns::DirectResponder<>> a, b;
  std::vector<char> calls;
  // Each callback destroys the other responder, so whichever has the lower address runs and the
  // second must be skipped. The test therefore counts one call without saying whose. The letter is
  // captured by value because the parameter ends with this function.
  auto kill_other = [&](char me) {
    return [&, me](Ptr, void*, bool*) {
      calls.push_back(me);
      if (me == 'a') b.reset(); else a.reset();
    };
  };
  a = std::make_unique<ns::DirectResponder<>>(id, kill_other('a'));
  b = std::make_unique<ns::DirectResponder<>>(id, kill_other('b'));
  EXPECT_TRUE(ns::Notify(id));
  EXPECT_EQ(calls.size(), 1u);
}

TEST(Notifications, AThrowingResponderIsLoggedAndDeliveryGoesOn) {
  auto logger = SP::GetServiceAs<Logger>("Logger");
  ASSERT_TRUE(logger);
  std::string path_template = (std::filesystem::temp_directory_path() / "orlo-log-XXXXXX").string();
  // mkstemp replaces the X characters in place, hence the writable string. Only the name is
  // needed, so the descriptor is closed at once.
  const int fd = mkstemp(path_template.data());
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(logger->SetOutputFile(path_template.c_str()), 0);
  ASSERT_EQ(logger->SetSeverity(1), 0);

  const uint32_t id = SL::AtomOf("TestNotificationThrow");
  int later_calls = 0;
  ns::DirectResponder<> thrower(id, [](Ptr, void*, bool*) {
    throw ServiceObjectException(5, L"responder broke", "Respond", "responder.cpp", 12);
  });
  ns::DirectResponder<> other(id, [&](Ptr, void*, bool*) { ++later_calls; });
  // The delivery still counts as made although one of its responders threw.
  EXPECT_TRUE(ns::Notify(id));
  EXPECT_EQ(later_calls, 1);
  // The logger is pointed away from the file before the file is read and removed.
  logger->SetOutputFile(nullptr);
  logger->SetSeverity(0);
  std::ifstream in(path_template);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Notification " + std::to_string(id) + " processing error: responder broke"),
            std::string::npos)
      << text.str();
  // The file and line logged are those carried by the exception, so this text has to match the
  // arguments of the throw above.
  EXPECT_NE(text.str().find("responder.cpp:12"), std::string::npos) << text.str();
  std::remove(path_template.c_str());
}

TEST(Notifications, SignalerInterfaceCodes) {
  // This service is created per lookup, so the test has a signaler to itself, and the responders
  // it attaches are separate from the ones on the shared SignalService.
  Ptr object = Lookup("NSSignaler");
  ASSERT_TRUE(object);
  auto* signaler = static_cast<NSSignaler*>(object.get());
  NSNotificationData zero{0, nullptr, nullptr};
  // Starts as true so that the first undelivered notification shows that Notify writes false.
  bool delivered = true;
  // An id of 0 is reported by an exception, whereas the valid calls below return a code.
  EXPECT_THROW(signaler->Notify(&zero, &delivered), ServiceObjectException);
  NSRespondersStorage* storage = nullptr;
  ASSERT_EQ(signaler->GetRespondersStorage(&storage), 0);
  // The storage is handed out with a reference, which this pointer takes over. It also keeps the
  // old storage alive after the signaler drops it, so the attached responder still exists at the
  // end and is simply no longer reached.
  auto held = SODetails::BasicServiceObjectPtr<NSRespondersStorage>::Attach(storage);
  // Static, because the callback has to be a plain function without captures.
  static int hits = 0;
  auto callback = [](NSResponderData*) { ++hits; };
  const uint32_t id = SL::AtomOf("TestPrivateSignaler");
  int context = 0;
  EXPECT_EQ(storage->AttachResponder(id, nullptr, callback), 0);  // a null context attaches nothing
  NSNotificationData data{id, nullptr, nullptr};
  ASSERT_EQ(signaler->Notify(&data, &delivered), 0);
  EXPECT_FALSE(delivered);
  ASSERT_EQ(storage->AttachResponder(id, &context, callback), 0);
  ASSERT_EQ(signaler->Notify(&data, &delivered), 0);
  EXPECT_TRUE(delivered);
  EXPECT_EQ(hits, 1);
  // After the storage is dropped, earlier responders are no longer called.
  ASSERT_EQ(signaler->CleanupRespondersStorage(), 0);
  ASSERT_EQ(signaler->Notify(&data, &delivered), 0);
  EXPECT_FALSE(delivered);
  EXPECT_EQ(hits, 1);
}

// Start-up and shutdown, each in a process of its own.

TEST(ProvidersFresh, TablesPendingRegistrationsAndPreloadOrder) {
  InFreshProcess([] {
    const std::string fixture = kFixtures + "sp-fixture.so";
    // Registered before any provider is initialised: queued, answered 0.
    ASSERT_EQ(ServiceProviderRegService("TestEarly", "Probe", fixture.c_str(), "single", 1), 0);
    // Only registration is queued before start-up; removal is refused with 2.
    EXPECT_EQ(ServiceProviderUnregService("TestEarly", "Probe", fixture.c_str(), "single"), 2);

    // Module names in loading order, per notification. It is declared before the holder, so it
    // outlives the responders that write to it.
    std::map<std::string, std::vector<std::string>> loading;
    ns::RespondersHolder<> holder;
    // The signal service is loaded by the first lookup; responders go on it.
    ASSERT_TRUE(Lookup("SignalService"));
    for (const char* n : {"ROOTSP_OnServiceModuleLoading", "BLSP_OnServiceModuleLoading", "UISP_OnServiceModuleLoading"}) {
      const std::string key = n;
      holder.Push(SL::AtomOf(n), [key, &loading](Ptr, void* data, bool*) { loading[key].push_back(static_cast<char*>(data)); });
    }
    // The early registration was replayed after the table and its module loaded.
    EXPECT_NE(dlopen((std::string(ORLO_STAGE_DIR) + "/tests/fixtures/sp-fixture.so").c_str(), RTLD_NOW | RTLD_NOLOAD),
              nullptr);
    EXPECT_TRUE(Lookup("TestEarly"));

    // Both constructors find their libraries because the first lookup has brought the providers
    // up.
    ProviderLib root("root-registry.so"), logic("logic-registry.so");
    ASSERT_TRUE(root.handle && logic.handle);
    // Through the user-interface provider the call comes back up to busy providers.
    EXPECT_EQ(ServiceProviderPreloadForceModules(), 0x10010);

    // The root's force-load modules, in the order of their service atoms.
    const std::vector<std::pair<const char*, const char*>> root_forced = {
        {"LocaleManager", "locale-service.so"}, {"Brand", "brand.so"}, {"FileSystemService", "support.so"},
        {"SLSettings", "settings.so"}, {"PluginHost", "plugin-host.so"}, {"CommandsManager", "command-stack.so"},
        {"TaskExecuter", "task-runner.so"}, {"BLService", "logic-core.so"}, {"RenderService", "render-service.so"},
        {"PageRenderService", "page-render.so"}, {"UiBridge", "ui-bridge.so"},
        {"PluginHostService", "plugin-host.so"}};
    std::vector<std::pair<uint32_t, std::string>> expected;
    for (const auto& [service, module] : root_forced) expected.emplace_back(SL::AtomOf(service), module);
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> expected_modules;
    // The logic layer's force-load modules that are built load first (the
    // user-interface provider asks the logic provider before the root); the
    // drawing service binds the document model's tables as it loads.
    const bool view_logic = fs::exists(fs::path(ORLO_STAGE_DIR) / "Frameworks" / "view-logic.so");
    const bool model_logic = fs::exists(fs::path(ORLO_STAGE_DIR) / "Frameworks" / "model-logic.so");
    if (view_logic || model_logic) expected_modules.push_back("docmodel.so");
    for (const auto& e : expected) {
      // A module that exists is loaded at its first record only.
      const bool loaded_already = std::find(expected_modules.begin(), expected_modules.end(), e.second) !=
                                      expected_modules.end() &&
                                  fs::exists(fs::path(ORLO_STAGE_DIR) / "Frameworks" / e.second);
      if (loaded_already) continue;
      expected_modules.push_back(e.second);
      // The page renderer binds the document model's tables as it loads.
      if (e.second == "page-render.so" && !view_logic && !model_logic) expected_modules.push_back("docmodel.so");
    }
    EXPECT_EQ(loading["ROOTSP_OnServiceModuleLoading"], expected_modules);
    // Of the logic layer's force-load modules only the built ones are
    // registered, and only they load.
    const bool controller_logic = fs::exists(fs::path(ORLO_STAGE_DIR) / "Frameworks" / "controller-logic.so");
    // Listed in the order in which the logic provider loads them, which here is fixed and not
    // sorted by atom.
    std::vector<std::string> logic_forced;
    if (view_logic) logic_forced.push_back("view-logic.so");
    if (controller_logic) logic_forced.push_back("controller-logic.so");
    if (model_logic) logic_forced.push_back("model-logic.so");
    EXPECT_EQ(loading["BLSP_OnServiceModuleLoading"], logic_forced);
    // The early fixture is missing from this list because it loaded during the first lookup,
    // before the responders were attached.
    EXPECT_TRUE(loading["UISP_OnServiceModuleLoading"].empty());

    // A failed module is tried again at each request, and says so again.
    ASSERT_EQ(root.Reg("TestNeverThere", "Probe", "never-there.so", "single"), 0);
    loading.clear();
    int rc = 0;
    Lookup("TestNeverThere", &rc);
    EXPECT_EQ(rc, 0x10009);
    Lookup("TestNeverThere", &rc);
    EXPECT_EQ(rc, 0x10009);
    EXPECT_EQ(loading["ROOTSP_OnServiceModuleLoading"], (std::vector<std::string>{"never-there.so", "never-there.so"}));
    // Preloading the root and the logic layer directly.
    EXPECT_EQ(root.Preload(), 0x10010);  // its child, the logic layer, is busy when asked back
    holder.Clear();
  });
}

TEST(ProvidersFresh, ShutdownOrder) {
  InFreshProcess([] {
    const std::string fixture = kFixtures + "sp-fixture.so";
    ASSERT_TRUE(Lookup("SignalService"));
    ProviderLib root("root-registry.so"), logic("logic-registry.so");
    ASSERT_TRUE(root.handle && logic.handle);
    // The same class is registered once with each provider, so the three objects differ only in
    // who keeps them. All three are then looked up through the linked provider, which passes
    // unknown names on.
    ASSERT_EQ(ServiceProviderRegService("TestUiProbe", "Probe", fixture.c_str(), "single", 0), 0);
    ASSERT_EQ(logic.Reg("TestLogicProbe", "Probe", fixture, "single"), 0);
    ASSERT_EQ(root.Reg("TestRootProbe", "Probe", "../tests/fixtures/sp-fixture.so", "single"), 0);
    // The pointer is released on return, so afterwards the provider alone keeps the object, and
    // its release entry in the log marks the moment the provider lets go. A failed lookup leaves
    // -1, which the assertions below reject.
    auto id_of = [](const char* name) {
      Ptr p = Lookup(name);
      int id = -1;
      if (p) static_cast<Probe*>(p.get())->GetId(&id);
      return id;
    };
    const int ui_id = id_of("TestUiProbe"), logic_id = id_of("TestLogicProbe"), root_id = id_of("TestRootProbe");
    ASSERT_GT(ui_id, 0);
    ASSERT_GT(logic_id, 0);
    ASSERT_GT(root_id, 0);

    // Keep the fixture mapped until its log has been read.
    void* keep = dlopen((std::string(ORLO_STAGE_DIR) + "/tests/fixtures/sp-fixture.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(keep, nullptr);
    // Static so that the captureless lambda passed to create can use it.
    static void (*record)(const char*) = reinterpret_cast<void (*)(const char*)>(dlsym(keep, "sp_fixture_record"));
    ASSERT_NE(record, nullptr);
    // Singleton data of any module goes before the logic and root services.
    auto create = reinterpret_cast<int (*)(uint32_t, uint32_t, void (*)(void*), void (*)(void*))>(
        dlsym(root.handle, "CreateSingletonStaticData"));
    ASSERT_NE(create, nullptr);
    // The last callback writes into the same log as the probes, so the destruction of this data
    // can be placed among their releases.
    ASSERT_EQ(create(0x50524F42, 8, [](void*) {}, [](void*) { record("singleton"); }), 0);

    // The second call finds the work already done and gives the same code.
    EXPECT_EQ(ServiceProviderCleanup(), 0x10011);
    EXPECT_EQ(ServiceProviderCleanup(), 0x10011);
    const std::string log = FixtureLog();
    // The closing semicolon belongs to the search text: without it "released 1" would also match
    // inside "released 12;".
    const auto ui_at = log.find("released " + std::to_string(ui_id) + ";");
    const auto logic_at = log.find("released " + std::to_string(logic_id) + ";");
    const auto root_at = log.find("released " + std::to_string(root_id) + ";");
    // A missing entry gives npos, the largest value, which would pass as the right side of a
    // less-than check. Presence is therefore asserted before order.
    ASSERT_NE(ui_at, std::string::npos) << log;
    ASSERT_NE(logic_at, std::string::npos) << log;
    ASSERT_NE(root_at, std::string::npos) << log;
    const auto singleton_at = log.find("singleton;");
    ASSERT_NE(singleton_at, std::string::npos) << log;
    EXPECT_LT(ui_at, singleton_at);
    EXPECT_LT(singleton_at, logic_at);
    EXPECT_LT(logic_at, root_at);
    // A lookup afterwards brings the providers up again.
    EXPECT_TRUE(Lookup("SignalService"));
  });
}

}  // namespace

namespace {

// Each nm line ends with the symbol name, so the text after the last space is kept:
// "0000000000001139 T Foo" gives "Foo". A line without a space is kept whole, because npos + 1
// wraps to 0. If nm cannot be started the set is empty and the caller's comparison fails.
std::set<std::string> DefinedDynamicSymbols(const std::string& lib) {
  std::set<std::string> names;
  FILE* p = popen(("nm -D --defined-only '" + lib + "'").c_str(), "r");
  if (!p) return names;
  char line[4096];
  while (fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    names.insert(s.substr(s.find_last_of(' ') + 1));
  }
  pclose(p);
  return names;
}

TEST(ProviderLibraries, ExportTheirEntryPointsAndNothingElseOfOurs) {
  // Required of all three libraries. The last two entries are the exception's type information and
  // type name, which a handler in another module needs to recognise the type.
  const std::set<std::string> common = {
      "ServiceProviderGetModulesRootDirectory", "ServiceProviderSetModulesRootDirectory", "ServiceProviderLoadModule",
      "ServiceProviderPreloadForceModules", "ServiceProviderGetServiceObject", "ServiceProviderRegService",
      "ServiceProviderUnregService", "ServiceProviderRegChild", "ServiceProviderCleanup", "SLGetAtomFromString",
      "SLGetAtomFromStringW", "SLGetStringFromAtom", "IsSingletonStaticDataStorageAvailable",
      "CreateSingletonStaticData", "GetSingletonStaticData", "DestroySingletonStaticData",
      "CleanupSingletonStaticDataStorage", "NotyfySingletonOnDestroyStaticData", "__GetServiceProviderModuleInstance",
      // The exception type that crosses modules.
      "_ZTI22ServiceObjectException", "_ZTS22ServiceObjectException"};
  // Expected from the root and logic libraries only; in the user-interface library these names
  // would count as extra.
  const std::set<std::string> conversions = {"SLConvertACPToUnicode_SDBased", "SLConvertUnicodeToACP_SDBased",
                                             "SLConvertUTF8ToUTF16_SDBased", "SLConvertUTF16ToUTF8_SDBased"};
  for (const auto& [lib, with_conversions] :
       std::vector<std::pair<std::string, bool>>{{"root-registry", true}, {"logic-registry", true}, {"ui-registry", false}}) {
    std::set<std::string> expected = common;
    if (with_conversions) expected.insert(conversions.begin(), conversions.end());
    std::set<std::string> actual = DefinedDynamicSymbols(std::string(ORLO_STAGE_DIR) + "/Frameworks/" + lib + ".so");
    // Members of the exception class may be emitted out of line; they are ours to export.
    std::erase_if(actual, [](const std::string& s) { return s.rfind("_ZN22ServiceObjectException", 0) == 0 ||
                                                            s.rfind("_ZNK22ServiceObjectException", 0) == 0; });
    // Comparing whole sets catches a missing entry point as well as a symbol that leaks out.
    EXPECT_EQ(actual, expected) << lib;
  }
}

}  // namespace
